// The views of progress over time: the keyboard's heat map, the "Verlauf" chart and the lesson
// overview. They are built once the first exercise stands and redrawn after every run, a task after
// the run's saves; nothing here runs inside a key handler. The history is read once per page and
// then kept up to date with each written entry, as the "Fortschritt" card does.
import { overallTarget } from '../core';
import { layoutOf } from './own-layouts';
import type { DailyGoal } from './daily';
import type { Database, HistoryEntry } from '../storage/db';
import { byId } from '../page/elements.dom';
import { chartCard, HistoryChartView } from './history-chart.dom';
import { dayColumns, runColumns } from './history-chart';
import { heatCard, HeatMapView } from './heatmap.dom';
import { layoutRuns, overviewRows } from './overview';
import { attachOverview, overviewCard, showOverview } from './overview.dom';
import { renderMarkup, type Markup } from '../page/markup.dom';
import type { Practice } from './practice';
import type { Settings } from '../storage/settings';

export interface ProgressViewsDeps {
  doc: Document;
  win: Window;
  db: Pick<Database, 'loadHistory' | 'loadAlltag'>;
  settings: Settings;
  daily: DailyGoal;
  practice: Practice;
  /** Hands a chosen lesson to the page's lesson control (which saves it and starts an exercise). */
  chooseLesson(index: number): void;
  wallNow?(): number;
}

/**
 * Puts a card into the place the page keeps for it from its first frame (an empty element of the
 * card's size), or after the anchor where the page has none.
 */
function placeCard(anchor: Element, slot: string, markup: Markup): HTMLElement {
  const holder = anchor.ownerDocument.createElement('div');
  renderMarkup(holder, markup);
  const el = holder.firstElementChild as HTMLElement;
  const kept = anchor.ownerDocument.querySelector(`[data-slot="${slot}"]`);
  if (kept) kept.replaceWith(el);
  else anchor.after(el);
  return el;
}

export class ProgressViews {
  private history: unknown[] | null = null;
  private loading: Promise<unknown[]> | null = null;
  private unread: HistoryEntry[] = [];
  private chart: HistoryChartView | null = null;
  private heat: HeatMapView | null = null;
  private overviewBody: HTMLElement | null = null;
  private scheduled = false;
  /**
   * The history is read, and the overview and charts drawn, once one of their cards comes into
   * view or a run has ended, whichever is first: reading a long history and the charts' first
   * drawing are the costliest steps here, and at start-up the learner may already be typing while
   * the cards are still below the fold.
   */
  private historyWanted = false;
  /** The last drawing, for tests and the benchmark. */
  drawn: Promise<void> = Promise.resolve();

  constructor(private readonly deps: ProgressViewsDeps) {}

  /** Redraws in a task of its own; several requests before it runs draw once. */
  scheduleRefresh(): void {
    if (this.scheduled) return;
    this.scheduled = true;
    this.deps.win.setTimeout(() => {
      this.scheduled = false;
      this.drawn = this.refresh().catch((error) =>
        console.error('Tastora: Verlauf konnte nicht gezeigt werden', error),
      );
    }, 0);
  }

  /** A written history entry; a read still under way reads it itself. */
  addRun(entry: HistoryEntry): void {
    // The history is read once, at start-up with the summary, before any run was written; a run
    // written before this view has its copy is added when the copy arrives.
    if (this.history) this.history.push(entry);
    else this.unread.push(entry);
    this.historyWanted = true;
  }

  private async loadHistory(): Promise<unknown[]> {
    if (this.history) return this.history;
    if (!this.loading) this.loading = this.deps.db.loadHistory();
    try {
      // A copy: the read may be shared with the summary.
      this.history = [...(await this.loading), ...this.unread];
      this.unread = [];
    } finally {
      this.loading = null;
    }
    return this.history;
  }

  private build(): void {
    if (this.chart) return;
    const { doc, win } = this.deps;
    const kbd = byId(doc, 'kbd');
    const heatEl = placeCard(kbd, 'tastenKarte', heatCard());
    this.heat = new HeatMapView(heatEl, kbd, () => this.scheduleRefresh());
    const chartEl = placeCard(byId(doc, 'fortschritt'), 'verlauf', chartCard());
    this.chart = new HistoryChartView(chartEl, win, () => this.scheduleRefresh());
    const overviewEl = placeCard(chartEl, 'lektionen', overviewCard());
    this.overviewBody = byId(overviewEl, 'lektionenZeilen');
    attachOverview(this.overviewBody, (index) => this.deps.chooseLesson(index));
    const wantHistory = () => {
      if (this.historyWanted) return;
      this.historyWanted = true;
      this.scheduleRefresh();
    };
    if (typeof IntersectionObserver === 'undefined') wantHistory();
    else {
      const observer = new IntersectionObserver((entries) => {
        if (!entries.some((e) => e.isIntersecting)) return;
        observer.disconnect();
        wantHistory();
      });
      observer.observe(chartEl);
      observer.observe(overviewEl);
    }
  }

  async refresh(): Promise<void> {
    this.build();
    const { settings, practice, daily, db } = this.deps;
    const layoutId = settings.layoutId;
    const layout = layoutOf(settings, layoutId);
    const now = this.deps.wallNow ? this.deps.wallNow() : Date.now();
    const hasPanel = practice.panel !== null;
    this.heat!.offerAlltag(hasPanel);
    const stats = hasPanel && this.heat!.source === 'alltag' ? await db.loadAlltag(layoutId) : practice.stats;
    this.heat!.show({ layout, stats });

    if (!this.historyWanted) return;
    const runs = layoutRuns(await this.loadHistory(), layoutId);
    const plan = practice.lessonsFor(layout, settings.language);
    // Runs beside the plan (drills, key sets, own texts) count for no lesson.
    const planRuns = runs.filter((run) => run.kind === undefined);
    showOverview(this.overviewBody!, overviewRows(plan, planRuns, Math.min(settings.lessonIndex, plan.length - 1)));
    await this.chart!.show({
      runs: runColumns(runs, this.chart!.range, now, overallTarget(practice.tempos)),
      days: dayColumns(daily.log, settings.dailyGoalMin, now),
    });
  }
}
