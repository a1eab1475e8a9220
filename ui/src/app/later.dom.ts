// The parts of the page that the first exercise does not need: the progress summary, the views of
// progress over time (heat map, "Verlauf", lesson overview), the drills and the data card. The page loads this
// module once the first exercise is on screen; the cards it fills stand in the page from the first
// frame on, at their size, so nothing moves when it arrives.
import { attachDataCard } from './data.dom';
import type { Database, HistoryEntry, HistoryMark } from '../storage/db';
import type { DailyGoal } from './daily';
import type { KeyValueStore, Settings } from '../storage/settings';
import type { Practice } from './practice';
import type { PageBackups } from './backup.dom';
import { DrillsView } from './drills.dom';
import { ProgressViews } from './progress-views.dom';
import { ProgressSummary } from './summary';
import { sessionStore, takeCarriedFigures, writeSummary } from './summary.dom';

export interface LaterDeps {
  doc: Document;
  win: Window;
  db: Database;
  /** The store as the data card may change it. */
  store: KeyValueStore | null;
  /** The store as it is, for the learner's own text and place. */
  ownStore: KeyValueStore | null;
  backups(): Promise<PageBackups>;
  settings: Settings;
  daily: DailyGoal;
  practice: Practice;
  chooseLesson(index: number): void;
  focusText(): void;
}

export interface LaterParts {
  /** Refreshes the "Fortschritt" figures. */
  refreshSummary(): Promise<void>;
  /** Records a finished run's history entry through the summary, which keeps its figures current. */
  addHistory(entry: HistoryEntry): Promise<unknown>;
  views: ProgressViews;
  drills: DrillsView;
  /** Redraws the views and the drills' choices after a change of lesson, layout or run. */
  refreshViews(): void;
}

export function startLater(deps: LaterDeps): LaterParts {
  const { doc, win, db, settings, practice } = deps;
  // The summary and the progress views share one read of the history; a failed read is tried
  // again by whichever asks next.
  let historyRead: Promise<unknown[]> | null = null;
  const history = {
    loadHistory: (): Promise<unknown[]> => {
      const read = historyRead ?? db.loadHistory();
      historyRead = read;
      read.catch(() => {
        if (historyRead === read) historyRead = null;
      });
      return read;
    },
    // Right after an import the summary checks the store against the figures carried over and
    // reads the history only if it changed; the views read it when they are first drawn.
    loadHistoryUnless: (mark: HistoryMark) => db.loadHistoryUnless(mark),
  };
  const summary = new ProgressSummary({
    show: (texts) => writeSummary(doc, texts),
    history,
    carried: () => takeCarriedFigures(sessionStore(win), Date.now()),
    layoutId: () => settings.layoutId,
  });
  const views = new ProgressViews({
    doc,
    win,
    db: { loadHistory: history.loadHistory, loadAlltag: (layoutId) => db.loadAlltag(layoutId) },
    settings,
    daily: deps.daily,
    practice,
    chooseLesson: deps.chooseLesson,
  });
  const drills = new DrillsView({
    doc,
    settings,
    practice,
    store: deps.ownStore,
    loadAlltag: (layoutId) => db.loadAlltag(layoutId),
    focusText: () => deps.focusText(),
  });
  attachDataCard(
    doc,
    {
      db,
      store: deps.store,
      panel: () => practice.panel,
      beforeChange: async (kind) => (await deps.backups()).beforeChange(kind),
      onExported: () => void deps.backups().then((backups) => backups.markExported()),
    },
    win,
  );
  return {
    refreshSummary: () => summary.refresh(),
    addHistory: (entry) =>
      summary
        .recordRun(entry, () => db.addHistory(entry))
        .then((key) => {
          views.addRun(entry);
          return key;
        }),
    views,
    drills,
    refreshViews: () => {
      views.scheduleRefresh();
      void drills.refresh();
    },
  };
}
