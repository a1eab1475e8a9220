// The trainer page's entry point: loads the small records, renders the page, wires the controls and
// then loads the current layout's progress without holding up the first paint.
import { buildBackoff, layoutById, ngramModelFor } from '../core';
import { DailyGoal, loadDailyLog } from './daily';
import { attachDailyControls, bindDailyView } from './daily.dom';
import { attachDataCard } from './data.dom';
import { TastoraDb } from './db.dom';
import { renderPage } from './page.dom';
import { shellBridge } from './panel';
import { createAlltagPanel, type PanelFactory } from './panel.dom';
import { Practice } from './practice';
import { DomPracticeView, keyInputFrom } from './practice.dom';
import { KEY_PREFIX, loadSettings, saveSettings, validateGoal, type KeyValueStore, type Settings } from './settings';
import { pageStore } from './settings.dom';
import { ProgressSummary } from './summary';
import { writeSummary } from './summary.dom';

/** Performance mark set when the first exercise is on screen; the desktop benchmark reads it. */
export const FIRST_EXERCISE_MARK = 'tastora:first-exercise';
/** Performance mark set when the page's script starts. */
export const SCRIPT_START_MARK = 'tastora:start';

/** Timings the page records when opened with `?bench`; read by the page benchmark. */
export interface BenchRecord {
  /** Duration of each key handler call, ms. */
  keyMs: number[];
  /** From the keydown event's time stamp to the end of its handler, ms. */
  keyFromEventMs: number[];
  /** Of each key handler call, the part spent by the daily goal (clock, log save, display), ms. */
  dailyMs: number[];
  /** Duration of each progress summary refresh, ms. */
  summaryMs: number[];
}

export interface TrainerEnv {
  doc: Document;
  win: Window;
  store: KeyValueStore | null;
  db: TastoraDb;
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

function element<T extends HTMLElement>(doc: Document, id: string): T {
  const el = doc.getElementById(id);
  if (!el) throw new Error(`Element #${id} fehlt`);
  return el as T;
}

export function startTrainer(env: TrainerEnv): Trainer {
  const { doc, win, store, db } = env;
  // Opening the database takes longer than anything else at start-up; it runs while the page renders.
  void db.connection();

  // 1. Settings, with the goal checked against the offered options.
  const settings = validateGoal(loadSettings(store));

  // 2. Daily log and a fresh practice clock; trainer statistics start empty until the layout's load.
  const daily = new DailyGoal({
    store,
    goalMin: () => settings.dailyGoalMin,
    log: loadDailyLog(store),
    setTimer: (fn, ms) => win.setTimeout(fn, ms),
    clearTimer: (handle) => win.clearTimeout(handle as number),
    // Practice goes on without the save; the cause is left for the developer console.
    onSaveError: (error) => console.error('Tastora: Tagesziel konnte nicht gespeichert werden', error),
  });

  // 3. The page.
  const root = element(doc, 'app');
  renderPage(root);
  daily.view = bindDailyView(doc);
  const view = new DomPracticeView(doc);
  const text = element(doc, 'text');
  const focusText = () => view.focusText();

  const save = (s: Settings) => saveSettings(s, store);
  const summary = new ProgressSummary({
    show: (texts) => writeSummary(doc, texts),
    history: db,
    layoutId: () => settings.layoutId,
  });
  const loadSummary = () => summary.refresh();
  const refreshSummary = env.bench ? timed(loadSummary, env.bench.summaryMs) : loadSummary;

  // Under "?bench" the daily goal's share of each key press is measured apart.
  let dailySpent = 0;
  const countTimed = (now: number) => {
    const start = win.performance.now();
    daily.countKeystroke(now);
    dailySpent += win.performance.now() - start;
  };

  const practice = new Practice({
    settings,
    view,
    now: () => win.performance.now(),
    wallNow: () => Date.now(),
    setTimeout: (fn, ms) => win.setTimeout(fn, ms),
    defer: nextTask,
    saveSettings: save,
    saveProgress: (layoutId, stats, tempos) => db.saveProgress(layoutId, stats, tempos),
    addHistory: (entry) => summary.recordRun(entry, () => db.addHistory(entry)),
    refreshSummary,
    countKeystroke: env.bench ? countTimed : (now) => daily.countKeystroke(now),
    runFinished: () => daily.runFinished(),
    hideDoneBanner: () => daily.hideDone(),
    // The learner carries on with "Neuer Text"; the cause is left for the developer console.
    onFinishError: (error) => console.error('Tastora: Auswertung der Übung abgebrochen', error),
  });

  // 4. Stored choices into the controls.
  const layoutSelect = element<HTMLSelectElement>(doc, 'layout');
  const modeSelect = element<HTMLSelectElement>(doc, 'mode');
  const langSelect = element<HTMLSelectElement>(doc, 'lang');
  const lessonSelect = element<HTMLSelectElement>(doc, 'lesson');
  const stopBox = element<HTMLInputElement>(doc, 'stop');
  layoutSelect.value = settings.layoutId;
  modeSelect.value = settings.mode;
  langSelect.value = settings.language;
  stopBox.checked = settings.stopOnError;
  // The goal select is set by the daily goal's controls below.

  // 5. Handlers: daily goal, keys, the five setting controls, "Neuer Text".
  attachDailyControls(doc, daily, { settings, saveSettings: save, newExercise: () => practice.newExercise(), focusText }, win);

  const onKey = (event: KeyboardEvent) => {
    if (practice.handleKey(keyInputFrom(event))) event.preventDefault();
  };
  // The measuring variant is chosen once here, so the ordinary handler carries no timing code.
  const bench = env.bench;
  const onKeyTimed = (event: KeyboardEvent) => {
    dailySpent = 0;
    const start = win.performance.now();
    onKey(event);
    const end = win.performance.now();
    bench?.keyMs.push(end - start);
    bench?.keyFromEventMs.push(end - event.timeStamp);
    bench?.dailyMs.push(dailySpent);
  };
  text.addEventListener('keydown', bench ? onKeyTimed : onKey);

  let firstExercise = true;
  let generation = 0;

  // 6. The steps that depend on the layout; re-run after every layout change.
  async function layoutSteps(): Promise<void> {
    const run = ++generation;
    const layoutId = settings.layoutId;
    const loading = db.loadProgress(layoutId);
    // The text model's table is built at its first use; building it while the database answers
    // keeps it off the start-up path. Later calls return the table already built.
    const model = ngramModelFor(settings.language);
    if (model) buildBackoff(model);
    const progress = await loading;
    // A later layout change has overtaken this one; its own run owns the page now.
    if (run !== generation) return;
    practice.setProgress(progress.stats, progress.tempos);

    const bridge = shellBridge(win);
    if (bridge) {
      try {
        if (practice.panel) {
          await practice.panel.setLayout(layoutId);
        } else {
          practice.panel = await env.createPanel({
            host: element(doc, 'programmBereich'),
            bridge,
            layout: () => layoutById(settings.layoutId),
            layoutId: () => settings.layoutId,
          });
        }
      } catch (error) {
        console.error('Alltagsmodus nicht verfügbar', error);
      }
      if (run !== generation) return;
    }

    view.drawKeyboard(layoutById(layoutId));
    practice.newExercise();
    if (firstExercise) {
      firstExercise = false;
      win.performance.mark(FIRST_EXERCISE_MARK);
    }
    daily.refresh();
    await refreshSummary();
    if (run !== generation) return;
    focusText();
  }

  const trainer: Trainer = { settings, practice, daily, layoutReady: Promise.resolve() };
  const runLayoutSteps = () => {
    trainer.layoutReady = layoutSteps().catch((error) => {
      // Without the database there is no keyboard and no exercise; nothing is shown to the learner.
      console.error('Tastora: Fortschritt konnte nicht geladen werden', error);
    });
  };

  const readControls = () => {
    settings.layoutId = layoutSelect.value;
    settings.mode = modeSelect.value as Settings['mode'];
    settings.language = langSelect.value as Settings['language'];
    settings.stopOnError = stopBox.checked;
    settings.lessonIndex = Number(lessonSelect.value) || 0;
  };
  const onControl = (event: Event) => {
    const source = event.currentTarget;
    // Another layout or language has another lesson plan: start it from the beginning.
    if (source === layoutSelect || source === langSelect) lessonSelect.value = '0';
    readControls();
    save(settings);
    if (source === layoutSelect) runLayoutSteps();
    else practice.newExercise();
  };
  for (const control of [layoutSelect, modeSelect, langSelect, lessonSelect, stopBox]) {
    control.addEventListener('change', onControl);
  }
  element(doc, 'restart').addEventListener('click', () => {
    practice.newExercise();
    focusText();
  });

  runLayoutSteps();

  // 7. The data card.
  attachDataCard(doc, { db, store: store && forgetDailyOnRemove(store, daily), panel: () => practice.panel }, win);

  return trainer;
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

/**
 * The store as the data card sees it. The card removes page keys only when it wipes everything;
 * practice time still waiting for its save is then dropped, so that the save when the page is
 * left cannot bring the daily log back. The log itself may not be stored yet, so any removed page
 * key counts.
 */
function forgetDailyOnRemove(store: KeyValueStore, daily: DailyGoal): KeyValueStore {
  return {
    get length() {
      return store.length;
    },
    key: (index) => store.key(index),
    getItem: (key) => store.getItem(key),
    setItem: (key, value) => store.setItem(key, value),
    removeItem(key) {
      if (key.startsWith(KEY_PREFIX)) daily.discardUnsaved();
      store.removeItem(key);
    },
  };
}

function timed(fn: () => Promise<void>, into: number[]): () => Promise<void> {
  return async () => {
    const start = performance.now();
    await fn();
    into.push(performance.now() - start);
  };
}

function benchRecord(win: Window): BenchRecord | null {
  if (!new URLSearchParams(win.location.search).has('bench')) return null;
  const record: BenchRecord = { keyMs: [], keyFromEventMs: [], dailyMs: [], summaryMs: [] };
  (win as unknown as { __tastoraBench?: BenchRecord }).__tastoraBench = record;
  return record;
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
