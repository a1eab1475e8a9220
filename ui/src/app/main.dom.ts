// The trainer page's start-up: loads the small records, renders the page, draws the exercise kept
// from the last visit at once, wires the controls and then loads the current layout's progress.
// What the first frame does not need (the generator, the progress views, the data card, the
// everyday panel) arrives in modules of its own after it.
import { layoutOf } from './own-layouts';
import { showOwnLayouts } from './own-layouts.dom';
import { DailyGoal, loadDailyLog } from './daily';
import { attachDailyControls, bindDailyView } from './daily.dom';
import { attachDisplayCard } from './display.dom';
import { soundPlayer, type SoundPlayer } from './sounds.dom';
import type { Database } from '../storage/db';
import { byId } from '../page/elements.dom';
import { pageMeasures, type BenchRecord, type Measures } from './measure.dom';
import { renderPage } from './page.dom';
import { shellBridge, type ShellBridge } from '../page/desktop-bridge';
import type { PanelFactory } from '../everyday/panel-host.dom';
import type { ExerciseTexts } from './exercise-texts';
import type { LaterDeps, LaterParts } from './later.dom';
import type { PageBackups } from './backup.dom';
import { Practice } from './practice';
import { DomPracticeView, keyInputFrom, trackHeldKeys } from './practice.dom';
import {
  dataGone,
  forgetPrepared,
  keepsPrepared,
  readPrepared,
  writePrepared,
  type PreparedExercise,
} from './prepared';
import {
  loadSettings,
  saveSettings,
  settingsStored,
  validateGoal,
  type KeyValueStore,
  type Settings,
} from '../storage/settings';
import { applySettingChange, catchUpLesson, guardDataCardStore, SETTING_NAMES, startsNewPlan } from './startup';

export interface TrainerEnv {
  doc: Document;
  win: Window;
  store: KeyValueStore | null;
  db: Database;
  createPanel: PanelFactory;
  /** Records timings into `bench` (off unless the page is opened with `?bench`). */
  bench: BenchRecord | null;
  /** The generator and lesson plan; the page's own module by default. */
  loadTexts?(): Promise<ExerciseTexts>;
  /** The summary, progress views and data card; the page's own module by default. */
  loadLater?(): Promise<(deps: LaterDeps) => LaterParts>;
}

export interface Trainer {
  settings: Settings;
  practice: Practice;
  daily: DailyGoal;
  /** The layout-dependent start-up steps of the current run (start-up or the last layout change). */
  layoutReady: Promise<void>;
  /** The parts loaded after the first exercise. */
  later: Promise<LaterParts>;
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
  texts: Promise<ExerciseTexts>;
  later: Promise<LaterParts>;
  refreshSummary(): Promise<void>;
  measures: Measures;
  save(settings: Settings): void;
  /** The exercise drawn from the last visit while it is still the one on screen. */
  prepared: PreparedExercise | null;
  /** Backups and the restore offer, loaded at their first use (after a run, or when data is missing). */
  backups(): Promise<PageBackups>;
  sounds: SoundPlayer;
}

const loadOwnTexts = () => import('./exercise-texts').then((m) => m.exerciseTexts);
const loadOwnLater = () => import('./later.dom').then((m) => m.startLater);

export function startTrainer(env: TrainerEnv): Trainer {
  // Opening the database takes longer than anything else at start-up; it runs while the page renders.
  void env.db.connection();
  const measures = pageMeasures(env.win, env.bench);
  const stored = settingsStored(env.store);
  const settings = validateGoal(loadSettings(env.store));
  const prepared = readPrepared(env.store, settings);
  // Without a kept exercise the generator is needed as soon as the database answers.
  const texts = (env.loadTexts ?? loadOwnTexts)();
  const daily = startDailyGoal(env, settings);
  renderPage(byId(env.doc, 'app'));
  const page = buildPractice(env, settings, daily, measures, texts, prepared);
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
  const trainer: Trainer = {
    settings,
    practice: page.practice,
    daily,
    layoutReady: Promise.resolve(),
    later: page.later,
  };
  if (prepared) showPrepared(page, prepared);
  const runLayoutSteps = layoutStepsRunner(page, trainer, stored);
  attachHandlers(page, controls, runLayoutSteps);
  runLayoutSteps();
  // Leaving the page keeps the exercise that comes next for the next start.
  env.win.addEventListener('pagehide', () => page.practice.keepNext());
  return trainer;
}

/** The exercise kept from the last visit, on screen with its keyboard and hint before anything is loaded. */
function showPrepared(page: Page, prepared: PreparedExercise): void {
  page.view.drawKeyboard(layoutOf(page.settings));
  page.practice.showPrepared(prepared);
  page.measures.firstExercise();
  page.view.focusText();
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
 * The practice screen over the rendered page with the daily goal's view; the trainer statistics
 * start empty until the layout's progress is loaded. The progress summary and views arrive with
 * the module loaded after the first exercise; the saves at a run's end wait for it.
 */
function buildPractice(
  env: TrainerEnv,
  settings: Settings,
  daily: DailyGoal,
  measures: Measures,
  texts: Promise<ExerciseTexts>,
  prepared: PreparedExercise | null,
): Page {
  const { doc, win, db } = env;
  daily.view = bindDailyView(doc);
  const view = new DomPracticeView(doc, () => settings.gentle);
  const sounds = soundPlayer(win, settings);
  // The data card removes or replaces page records only to reload the page with other data; from
  // then on nothing may be kept for the next start, which must start from the new data.
  const guarded = env.store && guardDataCardStore(env.store, daily);
  const store = env.store;
  const save = (s: Settings) => {
    // Start-up tells by this time whether a stored run came after the last save.
    s.savedAt = Date.now();
    saveSettings(s, store);
  };
  let backupsLoad: Promise<PageBackups> | null = null;
  const backups = () =>
    (backupsLoad ??= import('./backup.dom').then(
      // Through the guarded store: a restore imports other data and reloads, like the data card.
      ({ PageBackups }) => new PageBackups({ doc, win, bridge: shellBridge(win), db, store: guarded?.store ?? null }),
    ));
  const bridge = shellBridge(win);
  // The program asks for a last backup when it quits normally and ends on the page's answer.
  bridge?.listen('sicherung_beenden', () => {
    void backups().then(
      (loaded) => loaded.beforeQuit(),
      () => bridge.invoke('beenden').catch(() => undefined),
    );
  });
  let laterParts: LaterParts | null = null;
  const refreshSummary = measures.summaryRefresh(async () => (await later).refreshSummary());
  const practice: Practice = new Practice({
    settings,
    view,
    now: () => win.performance.now(),
    wallNow: () => Date.now(),
    setTimeout: (fn, ms) => win.setTimeout(fn, ms),
    defer: nextTask,
    saveSettings: save,
    saveProgress: (layoutId, stats, tempos) => db.saveProgress(layoutId, stats, tempos),
    addHistory: async (entry) => (await later).addHistory(entry),
    refreshSummary: async () => {
      await refreshSummary();
      laterParts?.views.scheduleRefresh();
      void laterParts?.drills.refresh();
    },
    countKeystroke: measures.dailyCount((now) => daily.countKeystroke(now)),
    runFinished: () => {
      const done = daily.runFinished();
      const now = Date.now();
      void backups().then(
        (loaded) => loaded.afterRun(now),
        (error) => console.error('Tastora: Sicherungen nicht geladen', error),
      );
      return done;
    },
    hideDoneBanner: () => daily.hideDone(),
    // The learner carries on with "Neuer Text"; the cause is left for the developer console.
    onFinishError: (error) => console.error('Tastora: Auswertung der Übung abgebrochen', error),
    sound: (kind) => sounds.play(kind),
    keepPrepared: (next) => {
      if (!guarded?.dataReplaced()) writePrepared(store, next);
    },
  });
  const later = (async () => {
    await measures.exerciseShown;
    const start = await (env.loadLater ?? loadOwnLater)();
    laterParts = start({
      doc,
      win,
      db,
      store: guarded?.store ?? null,
      ownStore: store,
      backups,
      settings,
      daily,
      practice,
      chooseLesson: (index) => {
        const lesson = byId<HTMLSelectElement>(doc, 'lesson');
        lesson.value = String(index);
        lesson.dispatchEvent(new Event('change'));
        view.focusText();
      },
      focusText: () => view.focusText(),
    });
    return laterParts;
  })();
  void texts.then(
    (loaded) => practice.setTexts(loaded),
    (error) => console.error('Tastora: Übungstexte nicht geladen', error),
  );
  return {
    env,
    settings,
    daily,
    practice,
    view,
    texts,
    later,
    refreshSummary,
    measures,
    save,
    prepared,
    backups,
    sounds,
  };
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
  showOwnLayouts(controls.layout, settings);
  // Its button stands where it will be once the layout files' card is wired.
  byId(doc, 'layoutRemove').hidden = !layoutOf(settings).own;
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
      void page.later.then((later) => later.refreshViews());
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
  // The own-layout files' controls are not needed for the first exercise; they follow it.
  void page.measures.exerciseShown
    .then(() => import('./layout-files.dom'))
    .then(({ attachLayoutFiles }) =>
      attachLayoutFiles(env.doc, {
        settings,
        save: page.save,
        layoutChanged: () => {
          controls.lesson.value = '0';
          runLayoutSteps();
        },
      }),
    );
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
    const texts = await page.texts;
    // The text model's table is built at its first use; building it while the database answers
    // keeps it off the start-up path. Later calls return the table already built.
    texts.warm(settings.language);
    const progress = await loading;
    await catchingUp;
    if (!current()) return;
    const storedRuns = Object.keys(progress.stats.keys).length > 0;
    if (page.prepared && dataGone(page.prepared, { storedRuns })) {
      // Made from runs the database no longer holds: neither the next start nor the restore
      // offer below may meet it, and the exercise made after the answer comes from what is stored.
      forgetPrepared(env.store);
      if (practice.current === page.prepared) practice.withdraw();
      page.prepared = null;
    }
    const bridge = shellBridge(env.win);
    if (bridge && run === 1) {
      // Before the first exercise: a page without any data while a backup holds some has lost it.
      if (await dataMissing(env.db, layoutId)) {
        if (await (await page.backups()).offerRestore()) return;
      } else {
        void page.backups().then((loaded) => loaded.refreshList());
      }
      if (!current()) return;
    }
    practice.setProgress(progress.stats, progress.tempos);
    if (bridge) {
      await connectPanel(page, bridge, layoutId);
      if (!current()) return;
    }
    const kept = page.prepared;
    page.prepared = null;
    const keep =
      kept !== null &&
      keepsPrepared(kept, {
        layoutId,
        lessonIndex: settings.lessonIndex,
        onScreen: practice.current === kept,
        planMatches: practice.planMatches(kept),
        storedRuns,
      });
    if (!keep) {
      view.drawKeyboard(layoutOf(settings, layoutId));
      practice.newExercise();
      page.measures.firstExercise();
      // The keys belong to the exercise at once; the summary follows with the later parts.
      view.focusText();
    }
    daily.refresh();
    await page.refreshSummary();
    if (!current()) return;
    void page.later.then((later) => later.refreshViews());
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
