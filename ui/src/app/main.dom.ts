// The trainer page's entry point: loads the small records, renders the page, wires the controls and
// then loads the current layout's progress without holding up the first paint.
import { buildBackoff, ngramModelFor } from '../core';
import { attachLayoutFiles } from './layout-files.dom';
import { layoutOf } from './own-layouts';
import { DailyGoal, loadDailyLog } from './daily';
import { attachDailyControls, bindDailyView } from './daily.dom';
import { attachDataCard } from './data.dom';
import { PageBackups } from './backup.dom';
import { attachDisplayCard } from './display.dom';
import { soundPlayer, type SoundPlayer } from './sounds.dom';
import type { Database, HistoryMark } from '../storage/db';
import { TastoraDb } from '../storage/db.dom';
import { byId } from '../page/elements.dom';
import { benchRecord, pageMeasures, SCRIPT_START_MARK, type BenchRecord, type Measures } from './measure.dom';
import { renderPage } from './page.dom';
import { shellBridge, type ShellBridge } from '../page/desktop-bridge';
import { createAlltagPanel, type PanelFactory } from '../everyday/panel-host.dom';
import { Practice } from './practice';
import { DomPracticeView, keyInputFrom, trackHeldKeys } from './practice.dom';
import {
  loadSettings,
  saveSettings,
  settingsStored,
  validateGoal,
  type KeyValueStore,
  type Settings,
} from '../storage/settings';
import { pageStore } from '../storage/settings.dom';
import { ProgressViews } from './progress-views.dom';
import { DrillsView } from './drills.dom';
import { applySettingChange, catchUpLesson, forgetDailyOnRemove, SETTING_NAMES, startsNewPlan } from './startup';
import { ProgressSummary } from './summary';
import { sessionStore, takeCarriedFigures, writeSummary } from './summary.dom';

export interface TrainerEnv {
  doc: Document;
  win: Window;
  store: KeyValueStore | null;
  db: Database;
  createPanel: PanelFactory;
  /** Records timings into `bench` (off unless the page is opened with `?bench`). */
  bench: BenchRecord | null;
}

export interface Trainer {
  settings: Settings;
  practice: Practice;
  daily: DailyGoal;
  /** The layout-dependent start-up steps of the current run (start-up or the last layout change). */
  layoutReady: Promise<void>;
}

/** The five setting controls of the practice card. */
interface SettingControls {
  layout: HTMLSelectElement;
  mode: HTMLSelectElement;
  lang: HTMLSelectElement;
  lesson: HTMLSelectElement;
  stop: HTMLInputElement;
}

/** What the start-up steps share once the page stands. */
interface Page {
  env: TrainerEnv;
  settings: Settings;
  daily: DailyGoal;
  practice: Practice;
  view: DomPracticeView;
  refreshSummary(): Promise<void>;
  views: ProgressViews;
  drills: DrillsView;
  measures: Measures;
  save(settings: Settings): void;
  backups: PageBackups;
  sounds: SoundPlayer;
}

export function startTrainer(env: TrainerEnv): Trainer {
  // Opening the database takes longer than anything else at start-up; it runs while the page renders.
  void env.db.connection();
  const measures = pageMeasures(env.win, env.bench);
  const stored = settingsStored(env.store);
  const settings = validateGoal(loadSettings(env.store));
  const daily = startDailyGoal(env, settings);
  renderPage(byId(env.doc, 'app'));
  const backups = new PageBackups({
    doc: env.doc,
    win: env.win,
    bridge: shellBridge(env.win),
    db: env.db,
    store: env.store,
  });
  backups.watchQuit();
  const page = buildPractice(env, settings, daily, measures, backups);
  const controls = showSettings(env.doc, settings);
  attachDisplayCard(env.doc, env.win, {
    settings,
    save: page.save,
    changed: (field) => {
      // The verdict's wording and the marks of a run under way follow the gentle mode's switch.
      if (field === 'gentle') page.practice.newExercise();
      else page.sounds.prepare();
    },
  });
  env.win.setTimeout(() => page.sounds.prepare(), 0);
  const trainer: Trainer = { settings, practice: page.practice, daily, layoutReady: Promise.resolve() };
  const runLayoutSteps = layoutStepsRunner(page, trainer, stored);
  attachHandlers(page, controls, runLayoutSteps);
  runLayoutSteps();
  attachDataCard(
    env.doc,
    {
      db: env.db,
      store: env.store && forgetDailyOnRemove(env.store, daily),
      panel: () => page.practice.panel,
      beforeChange: (kind) => backups.beforeChange(kind),
      onExported: () => backups.markExported(),
    },
    env.win,
  );
  return trainer;
}

/** The daily log and a fresh practice clock. */
function startDailyGoal(env: TrainerEnv, settings: Settings): DailyGoal {
  const { store, win } = env;
  return new DailyGoal({
    store,
    goalMin: () => settings.dailyGoalMin,
    log: loadDailyLog(store),
    setTimer: (fn, ms) => win.setTimeout(fn, ms),
    clearTimer: (handle) => win.clearTimeout(handle as number),
    // Practice goes on without the save; the cause is left for the developer console.
    onSaveError: (error) => console.error('Tastora: Tagesziel konnte nicht gespeichert werden', error),
  });
}

/**
 * The practice screen over the rendered page, with the daily goal's view and the progress summary;
 * the trainer statistics start empty until the layout's progress is loaded.
 */
function buildPractice(
  env: TrainerEnv,
  settings: Settings,
  daily: DailyGoal,
  measures: Measures,
  backups: PageBackups,
): Page {
  const { doc, win, store, db } = env;
  daily.view = bindDailyView(doc);
  const view = new DomPracticeView(doc, () => settings.gentle);
  const sounds = soundPlayer(win, settings);
  const save = (s: Settings) => {
    // Start-up tells by this time whether a stored run came after the last save.
    s.savedAt = Date.now();
    saveSettings(s, store);
  };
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
  const refreshSummary = measures.summaryRefresh(() => summary.refresh());
  // Assigned right below: the views need the practice screen, whose saves feed the views.
  let views: ProgressViews | null = null;
  let drills: DrillsView | null = null;
  const practice = new Practice({
    settings,
    view,
    now: () => win.performance.now(),
    wallNow: () => Date.now(),
    setTimeout: (fn, ms) => win.setTimeout(fn, ms),
    defer: nextTask,
    saveSettings: save,
    saveProgress: (layoutId, stats, tempos) => db.saveProgress(layoutId, stats, tempos),
    addHistory: (entry) =>
      summary
        .recordRun(entry, () => db.addHistory(entry))
        .then((key) => {
          views?.addRun(entry);
          return key;
        }),
    refreshSummary: async () => {
      await refreshSummary();
      views?.scheduleRefresh();
      void drills?.refresh();
    },
    countKeystroke: measures.dailyCount((now) => daily.countKeystroke(now)),
    runFinished: () => {
      const done = daily.runFinished();
      backups.afterRun();
      return done;
    },
    hideDoneBanner: () => daily.hideDone(),
    // The learner carries on with "Neuer Text"; the cause is left for the developer console.
    onFinishError: (error) => console.error('Tastora: Auswertung der Übung abgebrochen', error),
    sound: (kind) => sounds.play(kind),
  });
  views = new ProgressViews({
    doc,
    win,
    db: { loadHistory: history.loadHistory, loadAlltag: (layoutId) => db.loadAlltag(layoutId) },
    settings,
    daily,
    practice,
    chooseLesson: (index) => {
      const lesson = byId<HTMLSelectElement>(doc, 'lesson');
      lesson.value = String(index);
      lesson.dispatchEvent(new Event('change'));
      view.focusText();
    },
  });
  drills = new DrillsView({
    doc,
    settings,
    practice,
    store,
    loadAlltag: (layoutId) => db.loadAlltag(layoutId),
    focusText: () => view.focusText(),
  });
  return { env, settings, daily, practice, view, refreshSummary, views, drills, measures, save, backups, sounds };
}

/** The stored choices into the controls; the goal select is set with the daily goal's controls. */
function showSettings(doc: Document, settings: Settings): SettingControls {
  const controls: SettingControls = {
    layout: byId(doc, 'layout'),
    mode: byId(doc, 'mode'),
    lang: byId(doc, 'lang'),
    lesson: byId(doc, 'lesson'),
    stop: byId(doc, 'stop'),
  };
  controls.layout.value = settings.layoutId;
  controls.mode.value = settings.mode;
  controls.lang.value = settings.language;
  controls.stop.checked = settings.stopOnError;
  return controls;
}

/** Parts of the practice area around the exercise text that hold no control of their own. */
const PRACTICE_AREA_IDS = ['hint', 'result', 'lauf', 'kbd'];

/** Handlers of the daily goal, the exercise text's keys, the five setting controls and "Neuer Text". */
function attachHandlers(page: Page, controls: SettingControls, runLayoutSteps: () => void): void {
  const { env, settings, practice, view } = page;
  const focusText = () => view.focusText();
  attachDailyControls(
    env.doc,
    page.daily,
    { settings, saveSettings: page.save, newExercise: () => practice.newExercise(), focusText },
    env.win,
  );

  // Registered before the key handler, so that a press sees itself among the held keys.
  const held = trackHeldKeys(byId(env.doc, 'text'));
  const onKey = (event: KeyboardEvent) => {
    if (practice.handleKey(keyInputFrom(event, practice.layout, held))) event.preventDefault();
  };
  byId(env.doc, 'text').addEventListener('keydown', page.measures.keyHandler(onKey));
  attachTextExits(env.doc, focusText);

  const onControl = (event: Event) => {
    const changed = SETTING_NAMES.find((name) => controls[name] === event.currentTarget)!;
    if (startsNewPlan(changed)) controls.lesson.value = '0';
    applySettingChange(settings, changed, {
      layoutId: controls.layout.value,
      mode: controls.mode.value as Settings['mode'],
      language: controls.lang.value as Settings['language'],
      lessonIndex: Number(controls.lesson.value) || 0,
      stopOnError: controls.stop.checked,
    });
    page.save(settings);
    // Another layout, language or lesson is a choice of the plan: practice beside it ends.
    if (changed !== 'mode' && changed !== 'stop') practice.source = null;
    if (changed === 'layout') runLayoutSteps();
    else {
      practice.newExercise();
      // The overview marks the lesson now current.
      page.views.scheduleRefresh();
    }
  };
  for (const name of SETTING_NAMES) controls[name].addEventListener('change', onControl);
  // A click on the hint, the result, the run report or the keyboard takes the focus off the text; the keys belong
  // to the text, so it gets it back (the text itself takes it on a click by being focusable).
  for (const id of PRACTICE_AREA_IDS) byId(env.doc, id).addEventListener('click', focusText);
  byId(env.doc, 'restart').addEventListener('click', () => {
    practice.newExercise();
    focusText();
  });
  attachLayoutFiles(env.doc, {
    settings,
    save: page.save,
    layoutChanged: () => {
      controls.lesson.value = '0';
      runLayoutSteps();
    },
  });
}

/**
 * Ways into and out of the exercise text without a mouse: the skip link puts the keys on the text;
 * Escape hands them to "Neuer Text" just above it, as a second way out beside Tab that needs no
 * knowledge of the tab order.
 */
function attachTextExits(doc: Document, focusText: () => void): void {
  doc.querySelector('.skip-link')?.addEventListener('click', (event) => {
    // The link's own jump would also put "#text" into the address, which a reload would keep.
    event.preventDefault();
    focusText();
  });
  byId(doc, 'text').addEventListener('keydown', (event) => {
    if (event.key !== 'Escape' || event.isComposing) return;
    event.preventDefault();
    byId(doc, 'restart').focus();
  });
}

/**
 * The steps that depend on the layout, as a function that starts them anew (at start-up and after
 * every layout change) and leaves their promise in `trainer.layoutReady`. A run overtaken by a
 * later one stops at its next step.
 */
function layoutStepsRunner(page: Page, trainer: Trainer, settingsStored: boolean): () => void {
  const { env, settings, practice, view, daily } = page;
  let generation = 0;

  async function layoutSteps(): Promise<void> {
    const run = ++generation;
    const current = () => run === generation;
    const layoutId = settings.layoutId;
    const loading = env.db.loadProgress(layoutId);
    // Only at start-up: in a running page the settings in memory know every run.
    const catchingUp = run === 1 ? catchUpLesson(env.db, settings, settingsStored, reportUnreadHistory) : null;
    // The text model's table is built at its first use; building it while the database answers
    // keeps it off the start-up path. Later calls return the table already built.
    const model = ngramModelFor(settings.language);
    if (model) buildBackoff(model);
    const progress = await loading;
    await catchingUp;
    if (!current()) return;
    const bridge = shellBridge(env.win);
    if (bridge && run === 1) {
      // Before the first exercise: a page without any data while a backup holds some has lost it.
      if (await dataMissing(env.db, layoutId)) {
        if (await page.backups.offerRestore()) return;
      } else {
        void page.backups.refreshList();
      }
      if (!current()) return;
    }
    practice.setProgress(progress.stats, progress.tempos);
    if (bridge) {
      await connectPanel(page, bridge, layoutId);
      if (!current()) return;
    }
    view.drawKeyboard(layoutOf(settings, layoutId));
    practice.newExercise();
    page.measures.firstExercise();
    daily.refresh();
    await page.refreshSummary();
    if (!current()) return;
    view.focusText();
    page.views.scheduleRefresh();
    void page.drills.refresh();
  }

  return () => {
    trainer.layoutReady = layoutSteps().catch((error) => {
      // Without the database there is no keyboard and no exercise; nothing is shown to the learner.
      console.error('Tastora: Fortschritt konnte nicht geladen werden', error);
    });
  };
}

/**
 * Inside the desktop program: switches the everyday panel to the layout, or creates it. A failure
 * leaves the page without the panel; the next layout change tries again.
 */
async function connectPanel(page: Page, bridge: ShellBridge, layoutId: string): Promise<void> {
  const { env, settings, practice } = page;
  try {
    if (practice.panel) {
      await practice.panel.setLayout(layoutId);
    } else {
      practice.panel = await env.createPanel({
        host: byId(env.doc, 'programmBereich'),
        bridge,
        layout: () => layoutOf(settings),
        layoutId: () => settings.layoutId,
        win: env.win,
        store: env.store,
        db: env.db,
      });
    }
  } catch (error) {
    console.error('Alltagsmodus nicht verfügbar', error);
  }
}

/** No progress of any layout and no run of this one. */
async function dataMissing(db: Database, layoutId: string): Promise<boolean> {
  try {
    const [progress, run] = await Promise.all([db.readAll('progress'), db.newestRunSince(layoutId, -Infinity)]);
    return progress.length === 0 && run === null;
  } catch {
    return false;
  }
}

function reportUnreadHistory(error: unknown): void {
  console.error('Tastora: Verlauf für die Lektion nicht lesbar', error);
}

/**
 * Runs the function in a task of its own right after the current one. A message rather than a
 * zero-delay timer: timers are clamped, and throttled in background pages.
 */
function nextTask(fn: () => void): void {
  const channel = new MessageChannel();
  channel.port1.onmessage = () => {
    channel.port1.close();
    fn();
  };
  channel.port2.postMessage(null);
}

function boot(): void {
  performance.mark(SCRIPT_START_MARK);
  try {
    startTrainer({
      doc: document,
      win: window,
      store: pageStore(),
      db: new TastoraDb(indexedDB),
      createPanel: createAlltagPanel,
      bench: benchRecord(window),
    });
  } catch (error) {
    console.error('Tastora konnte nicht starten', error);
  }
}

// Starts only when loaded as the page's script, not when a test imports the module.
if (typeof document !== 'undefined' && document.currentScript) {
  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', boot, { once: true });
  else boot();
}
