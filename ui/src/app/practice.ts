// The practice screen's controller: one exercise at a time, every key press turned into a stroke,
// the run evaluated at its end. The logic talks to the page through a small view and takes clock,
// timers and storage from its dependencies, so a test can drive a whole run without a browser.
// Its texts, figures and pass rule are in modules of their own beside it.
// The generator and the lesson plan come in through `ExerciseTexts`, so that an exercise kept from
// the last visit can be drawn and typed before they are loaded.
import {
  charForKeyEvent,
  addStroke,
  emptyStats,
  makeStroke,
  summarizeRun,
  overallTarget,
  targetForText,
  updateTempos,
  isExtraLesson,
  makeRng,
  TrainerTuning,
} from '../core/start';
import type { KeyInput, Layout, Lesson, RunSummary, StatsSet, Stroke, TempoMap } from '../core';
import type { ExerciseTexts } from './exercise-texts';
import type { PreparedExercise } from './prepared';
import { roundHalfUp } from '../page/format';
import { passes } from './pass-rule';
import { saveFailedText } from './practice-texts';
import { lessonLabel, practiseList, RunTotals } from './run-figures';
import type { HistoryEntry } from '../storage/db';
import { fingerColorFor } from './hint';
import { layoutOf } from './own-layouts';
import type { AlltagPanel } from '../page/desktop-bridge';
import { runReport, type RunReport } from './report';
import type { Settings } from '../storage/settings';
import type { PracticeSource } from './drills';

/** Pause between a finished run and the next exercise. */
export const NEXT_EXERCISE_MS = 1500;

export type ResultKind = 'start' | 'passed' | 'failed' | 'drillPassed' | 'drillFailed';

/** What the practice screen changes on the page. */
export interface PracticeView {
  /** Replaces the text with one element per character. */
  showText(text: string): void;
  /** Marks the character as the cursor, in its finger colour when it has one. */
  markCursor(index: number, color: string | null): void;
  unmarkCursor(index: number): void;
  markDone(index: number): void;
  markError(index: number): void;
  /** Fills the lesson select with the plan's entries and selects one. */
  setLessons(labels: readonly string[], selected: number): void;
  /** Selects a lesson of the plan already in the selector. */
  selectLesson(index: number): void;
  setNew(text: string): void;
  setTarget(text: string): void;
  setWeak(text: string): void;
  setFigures(wpm: string, acc: string): void;
  setResult(kind: ResultKind): void;
  /** The report of the run just judged; it stays until the next run's end replaces it. */
  showReport(report: RunReport): void;

  /** A note under the verdict that the run's saves failed; it goes with the next verdict. */
  showSaveFailure(text: string): void;
  /** Finger hint and next-key highlight for the character at the cursor, or idle for null. */
  showNext(char: string | null, layout: Layout): void;
  /** Finger hint only (the highlight stays). */
  showHint(char: string | null, layout: Layout): void;
  drawKeyboard(layout: Layout): void;
  focusText(): void;
  /** Typing has begun: text, hint, result and keyboard are brought on screen together. */
  showPracticeArea(): void;
  /** The status line of practice beside the plan, or null to hide it while the plan runs. */
  showSource(status: string | null): void;
}

export interface PracticeDeps {
  /** The page's one settings record; read at every use, changed in place. */
  settings: Settings;
  view: PracticeView;
  /** Monotonic clock in ms (fractions allowed). */
  now(): number;
  /** Wall clock in ms since 1970. */
  wallNow(): number;
  setTimeout(fn: () => void, ms: number): unknown;
  /** Runs the function soon, after the current event has been handled (a zero-delay timer). */
  defer(fn: () => void): void;
  saveSettings(settings: Settings): void;
  saveProgress(layoutId: string, stats: StatsSet, tempos: TempoMap): Promise<void>;
  addHistory(entry: HistoryEntry): Promise<unknown>;
  refreshSummary(): Promise<void>;
  /** Daily goal: a keystroke that maps to a character. */
  countKeystroke(now: number): void;
  /** Daily goal: the run's saves are done; true when the done banner was shown. */
  runFinished(): boolean | Promise<boolean>;
  hideDoneBanner(): void;
  /** Called when the end of a run stops at a failing step (nothing is shown to the learner). */
  onFinishError?(error: unknown): void;
  /** Lesson plan and generator; without them a stored exercise can still be shown and typed. */
  texts?: ExerciseTexts;
  /** Keeps the exercise that comes next for the next start of the page. */
  keepPrepared?(prepared: PreparedExercise): void;
  /** Plays a sound if the learner has it switched on; only schedules it, never waits for it. */
  sound?(kind: 'error' | 'key' | 'pass'): void;
}

/** A finished run as judged at its last key, with what its saves need. */
interface JudgedRun {
  /** The pass moved the settings on to the next lesson. */
  advanced: boolean;
  layoutId: string;
  stats: StatsSet;
  tempos: TempoMap;
  entry: HistoryEntry;
}

export class Practice {
  stats: StatsSet = emptyStats();
  tempos: TempoMap = {};
  text = '';
  cursor = 0;
  strokes: Stroke[] = [];
  lastKeyAt: number | null = null;
  panel: AlltagPanel | null = null;
  /** Practice beside the plan (a drill, a key set, an own text); null while the plan runs. */
  source: PracticeSource | null = null;
  /** The end-of-run saves in progress or last finished; for tests and the benchmark. */
  finishing: Promise<void> | null = null;

  private readonly plans = new Map<string, { layout: Layout; plan: readonly Lesson[] }>();
  private readonly totals = new RunTotals();
  /** The live figures on screen, as whole numbers; NaN before the first refresh of a run. */
  private shownWpm = NaN;
  private shownAcc = NaN;
  /** The last finished run of each lesson (by layout, language and lesson), for the report's change. */
  private readonly lastRuns = new Map<string, RunSummary>();

  /**
   * What earlier runs could not store: their history entries in order, the latest progress per
   * layout, and whether the settings are behind. Written before the next run's own records.
   */
  private unsavedHistory: HistoryEntry[] = [];
  private readonly unsavedProgress = new Map<string, { stats: StatsSet; tempos: TempoMap }>();
  private settingsUnsaved = false;
  /** The record writes of the runs, one after the other, so that no queued entry is written twice. */
  private recordWrites: Promise<void> = Promise.resolve();
  /** Misses of the run not yet marked: the gentle mode shows them only when the run is over. */
  private unmarkedErrors: number[] = [];
  /** Cursor colour per layout and character: the lookup scans the layout's keys. */
  private readonly cursorColors = new Map<Layout, Map<string, string | null>>();

  private texts: ExerciseTexts | null;
  /** Statistics and tempos are the layout's stored ones (not the empty ones of a page still starting). */
  private progressLoaded = false;
  /** The store holds runs of the current layout (loaded with its progress, or saved since). */
  private storedRuns = false;
  /** A new exercise was asked for before the generator was there. */
  private exerciseWanted = false;
  /** The last key of a run came before the stored statistics or the generator: judged once both are in. */
  private endWaiting = false;
  /** The exercise made at the end of the last run, for the next new exercise. */
  private upcoming: PreparedExercise | null = null;
  /** The exercise on screen. */
  current: PreparedExercise | null = null;

  constructor(private readonly deps: PracticeDeps) {
    this.texts = deps.texts ?? null;
  }

  get layout(): Layout {
    return layoutOf(this.deps.settings);
  }

  get hasTexts(): boolean {
    return this.texts !== null;
  }

  /** The generator has arrived: an exercise or a run's end waiting for it goes on. */
  setTexts(texts: ExerciseTexts): void {
    this.texts = texts;
    if (this.exerciseWanted) {
      this.exerciseWanted = false;
      this.newExercise();
    }
    this.endIfWaiting();
  }

  /**
   * Takes over the stored statistics and tempos of the current layout. Keys typed before they
   * arrived (on an exercise drawn from the last visit) are counted into them again, so the run
   * ends with the same statistics as if the store had answered before its first key.
   */
  setProgress(stats: StatsSet, tempos: TempoMap): void {
    this.stats = this.strokes.reduce(addStroke, stats);
    this.tempos = tempos;
    this.progressLoaded = true;
    this.storedRuns = Object.keys(stats.keys).length > 0;
    if (this.current && this.cursor < this.text.length) {
      this.deps.view.setTarget(String(roundHalfUp(this.currentTarget())));
      this.deps.view.setWeak(practiseList(this.tempos, this.stats));
    }
    this.endIfWaiting();
  }

  /** Practises the source instead of the plan from the next exercise on. */
  practise(source: PracticeSource): void {
    this.source = source;
    this.newExercise();
  }

  /** Back to the lesson plan, where it was left. */
  backToPlan(): void {
    this.source = null;
    this.newExercise();
  }

  /** Shows an exercise kept from the last visit, before statistics and generator are there. */
  showPrepared(prepared: PreparedExercise): void {
    this.startExercise(prepared);
  }

  /** Takes the exercise off the screen (one kept from data that is gone); keys do nothing until the next. */
  withdraw(): void {
    this.current = null;
    this.beginRun('');
  }

  /**
   * The exercise for the current settings, state and everyday focus, as a record that can be kept
   * and shown again. Null while the generator is not there.
   */
  makeExercise(): PreparedExercise | null {
    if (!this.texts) return null;
    const { settings } = this.deps;
    const layout = this.layout;
    const lessons = this.lessonsFor(layout, settings.language);
    // Clamped in memory only; storage learns it with the next save of any kind.
    if (settings.lessonIndex > lessons.length - 1) settings.lessonIndex = lessons.length - 1;
    const lesson = lessons[settings.lessonIndex] ?? lessons[0];
    const focus = this.panel ? this.panel.focusFor(lesson.chars) : [];
    // The seed is the clock in microseconds, so two exercises in the same millisecond still differ.
    const seed = this.deps.now() * 1000;
    const text = this.texts.text(lesson, layout, settings.language, seed, focus);
    return {
      format: 1,
      layoutId: layout.id,
      language: settings.language,
      lessonIndex: settings.lessonIndex,
      lessons: lessons.map(lessonLabel),
      newText: lesson.newChars.length > 0 || !isExtraLesson(lesson) ? lesson.newChars.join(' ') : lesson.title,
      focus: [...focus],
      seed,
      text,
      target: String(roundHalfUp(targetForText(this.tempos, text, overallTarget(this.tempos)))),
      weak: practiseList(this.tempos, this.stats),
      afterRuns: this.storedRuns,
    };
  }

  /**
   * Keeps the exercise that would come next for the next start: the one made at the end of the
   * last run while it still fits, else a new one. Called when the page is left.
   */
  keepNext(): void {
    if (!this.upcoming || !this.fits(this.upcoming)) this.upcoming = this.makeExercise();
    if (this.upcoming) this.deps.keepPrepared?.(this.upcoming);
  }

  /** Whether the exercise the page shows still belongs to the plan the generator knows. */
  planMatches(prepared: PreparedExercise): boolean {
    if (!this.texts) return true;
    const lessons = this.lessonsFor(this.layout, prepared.language);
    return (
      lessons.length === prepared.lessons.length &&
      lessons.every((lesson, i) => lessonLabel(lesson) === prepared.lessons[i])
    );
  }

  private fits(prepared: PreparedExercise): boolean {
    const { settings } = this.deps;
    return (
      prepared.layoutId === this.layout.id &&
      prepared.language === settings.language &&
      prepared.lessonIndex === settings.lessonIndex
    );
  }

  newExercise(): void {
    this.deps.hideDoneBanner();
    if (this.source) {
      this.startSource(this.source);
      return;
    }
    const upcoming = this.upcoming;
    this.upcoming = null;
    const next = upcoming && this.fits(upcoming) ? upcoming : this.makeExercise();
    if (!next) {
      this.exerciseWanted = true;
      return;
    }
    this.startExercise(next);
  }

  private startExercise(exercise: PreparedExercise): void {
    const { view } = this.deps;
    this.current = exercise;
    view.setLessons(exercise.lessons, exercise.lessonIndex);
    view.showSource(null);
    view.setNew(exercise.newText);
    this.beginRun(exercise.text, exercise);
  }

  /**
   * A run of practice beside the plan. The plan stays in the selector where it was left, and the
   * exercise kept for the next start stays the plan's: a reload goes back to the plan.
   */
  private startSource(source: PracticeSource): void {
    const { settings, view } = this.deps;
    if (!this.texts) {
      this.exerciseWanted = true;
      return;
    }
    const lessons = this.lessonsFor(this.layout, settings.language);
    if (settings.lessonIndex > lessons.length - 1) settings.lessonIndex = lessons.length - 1;
    view.setLessons(lessons.map(lessonLabel), settings.lessonIndex);
    view.showSource(source.status());
    view.setNew(source.label);
    this.current = null;
    const seed = this.deps.now() * 1000;
    this.beginRun(source.text(makeRng(seed), TrainerTuning.exerciseLength));
  }

  /** Starts a run over the given text (the second half of a new exercise). */
  beginRun(text: string, shown?: Pick<PreparedExercise, 'target' | 'weak'>): void {
    const view = this.deps.view;
    const layout = this.layout;
    this.text = text;
    this.cursor = 0;
    this.strokes = [];
    this.unmarkedErrors = [];
    this.lastKeyAt = null;
    this.totals.reset();
    this.shownWpm = NaN;
    this.shownAcc = NaN;
    view.showText(this.text);
    if (this.text.length > 0) this.markCursor(0);
    view.setResult('start');
    // An exercise made earlier brings the figures of the state it was made in; the page still
    // starting has no other yet.
    view.setTarget(shown?.target ?? String(roundHalfUp(this.currentTarget())));
    view.setWeak(shown?.weak ?? practiseList(this.tempos, this.stats));
    this.refreshFigures();
    view.showNext(this.charAtCursor(), layout);
  }

  /** Handles one key press on the text; returns whether it was consumed (default prevented). */
  handleKey(input: KeyInput): boolean {
    if (this.cursor >= this.text.length) return false;
    const layout = this.layout;
    const typed = charForKeyEvent(input, layout, this.deps.settings.mode);
    if (typed === null) return false;
    const now = this.deps.now();
    this.deps.countKeystroke(now);
    const index = this.cursor;
    const expected = this.text[index];
    const dt = this.lastKeyAt === null ? null : now - this.lastKeyAt;
    const stroke = makeStroke(expected, typed, dt, index > 0 ? this.text[index - 1] : null, layout);
    this.lastKeyAt = now;
    if (this.strokes.length === 0) this.deps.view.showPracticeArea();
    this.strokes.push(stroke);
    this.totals.add(stroke);
    this.stats = addStroke(this.stats, stroke);
    const view = this.deps.view;
    const right = typed === expected;
    this.deps.sound?.(right ? 'key' : 'error');
    if (!right) {
      if (this.deps.settings.gentle) this.unmarkedErrors.push(index);
      else view.markError(index);
      if (this.deps.settings.stopOnError) {
        this.refreshFigures();
        view.showHint(expected, layout);
        return true;
      }
    }
    view.unmarkCursor(index);
    if (right) view.markDone(index);
    this.cursor = index + 1;
    if (this.cursor < this.text.length) this.markCursor(this.cursor);
    this.refreshFigures();
    view.showNext(this.charAtCursor(), layout);
    if (this.cursor >= this.text.length) this.endRun();
    return true;
  }

  /**
   * The run's last key: the run is judged at once, so that nothing typed or chosen afterwards can
   * meet a run half evaluated; the saves, which cost far more than a key press may, follow once
   * the key press has been handled. Keys pressed meanwhile are ignored (the cursor is at the end).
   */
  private endRun(): void {
    if (!this.progressLoaded || !this.texts) {
      this.endWaiting = true;
      return;
    }
    let judged: JudgedRun;
    try {
      judged = this.judgeRun();
    } catch (error) {
      this.finishing = Promise.resolve();
      this.deps.onFinishError?.(error);
      return;
    }
    this.finishing = new Promise<void>((resolve) => this.deps.defer(resolve))
      .then(() => this.saveRun(judged))
      .catch((error) => this.deps.onFinishError?.(error));
  }

  private endIfWaiting(): void {
    if (!this.endWaiting || !this.progressLoaded || !this.texts) return;
    this.endWaiting = false;
    this.endRun();
  }

  /**
   * Evaluates the finished run in memory: adapted tempos, result line, the next lesson after a
   * pass. Returns what the saves need, taken now so that a later layout change cannot mix in.
   */
  private judgeRun(): JudgedRun {
    const { settings, view } = this.deps;
    const layout = this.layout;
    const layoutId = settings.layoutId;
    view.showHint(null, layout);
    for (const index of this.unmarkedErrors) view.markError(index);
    this.unmarkedErrors = [];
    const summary = summarizeRun(this.strokes);
    const target = this.currentTarget();
    this.tempos = updateTempos(this.tempos, this.strokes, overallTarget(this.tempos));
    const passed = passes(summary, target);
    const source = this.source;
    if (source) view.setResult(passed ? 'drillPassed' : 'drillFailed');
    else view.setResult(passed ? 'passed' : 'failed');
    if (passed) this.deps.sound?.('pass');
    const lastIndex = this.lessonsFor(layout, settings.language).length - 1;
    // Practice beside the plan never moves it.
    const advanced = source === null && passed && settings.lessonIndex < lastIndex;
    const lessonKey = source
      ? `${layoutId}\u0000${source.kind}\u0000${source.label}`
      : `${layoutId}\u0000${settings.language}\u0000${settings.lessonIndex}`;
    view.showReport(
      runReport({
        summary,
        target,
        strokes: this.strokes,
        passed,
        // Lesson numbers count from 1: the next lesson's number is the index after the advance + 1.
        nextLesson: advanced ? settings.lessonIndex + 2 : null,
        previous: this.lastRuns.get(lessonKey) ?? null,
      }),
    );
    this.lastRuns.set(lessonKey, summary);
    if (source) {
      source.finished(summary);
      view.showSource(source.status());
    }
    if (advanced) {
      settings.lessonIndex += 1;
      // The selector shows the new lesson at once: a control changed before the next exercise
      // writes back whatever the page shows, and the old lesson there would undo the pass.
      view.selectLesson(settings.lessonIndex);
    }
    return {
      advanced,
      layoutId,
      stats: this.stats,
      tempos: this.tempos,
      entry: {
        chars: summary.chars,
        errors: summary.errors,
        durationMs: summary.durationMs,
        accuracy: summary.accuracy,
        wpm: summary.wpm,
        at: this.deps.wallNow(),
        layoutId,
        lessonIndex: settings.lessonIndex,
        ...(source ? { kind: source.kind, label: source.label } : {}),
      },
    };
  }

  /**
   * Saves a judged run. When a record cannot be written (a full disk or storage quota) the learner
   * is told under the verdict and the run stays in memory, to be written with the next finished
   * run; no next exercise is scheduled then, so the note stays readable. A failure after the
   * records are stored ends the run at that step. Either way the rejection reaches the caller.
   */
  private async saveRun(run: JudgedRun): Promise<void> {
    this.unsavedHistory.push(run.entry);
    this.unsavedProgress.set(run.layoutId, { stats: run.stats, tempos: run.tempos });
    if (run.advanced) this.settingsUnsaved = true;
    const writes = this.recordWrites.then(() => this.saveRecords());
    this.recordWrites = writes.catch(() => {});
    try {
      await writes;
    } catch (error) {
      this.deps.view.showSaveFailure(saveFailedText(error));
      throw error;
    }
    if (run.layoutId === this.deps.settings.layoutId) this.storedRuns = true;
    // The exercise that comes next, made now that the lesson and tempos stand, so that the page
    // started anew shows the one the learner would get here.
    this.upcoming = this.makeExercise();
    if (this.upcoming) this.deps.keepPrepared?.(this.upcoming);
    await this.deps.refreshSummary();
    if (await this.deps.runFinished()) return;
    // Deliberately never cancelled: an exercise started by hand meanwhile is replaced once more.
    this.deps.setTimeout(() => this.newExercise(), NEXT_EXERCISE_MS);
  }

  /**
   * Writes what is not stored yet. The settings live in another store than the records, so their
   * failure does not hold the records back. Each record leaves the queue once it is stored, so a
   * retry never writes a history entry twice.
   */
  private async saveRecords(): Promise<void> {
    let settingsError: unknown = null;
    if (this.settingsUnsaved) {
      try {
        this.deps.saveSettings(this.deps.settings);
        this.settingsUnsaved = false;
      } catch (error) {
        settingsError = error;
      }
    }
    for (const [layoutId, progress] of [...this.unsavedProgress]) {
      await this.deps.saveProgress(layoutId, progress.stats, progress.tempos);
      // A later run of the layout may have queued newer figures while this write was under way.
      if (this.unsavedProgress.get(layoutId) === progress) this.unsavedProgress.delete(layoutId);
    }
    while (this.unsavedHistory.length > 0) {
      await this.deps.addHistory(this.unsavedHistory[0]);
      this.unsavedHistory.shift();
    }
    if (settingsError !== null) throw settingsError;
  }

  /**
   * The lesson plan of a layout and language with the lessons after it, worked out once: every
   * run's end needs it.
   */
  lessonsFor(layout: Layout, language: string): readonly Lesson[] {
    const key = `${layout.id}\u0000${language}`;
    let entry = this.plans.get(key);
    // An own layout loaded again under its name is a new layout object with perhaps other keys.
    if (!entry || entry.layout !== layout) {
      if (!this.texts) throw new Error('Lektionsplan noch nicht geladen');
      entry = { layout, plan: this.texts.plan(layout, language) };
      this.plans.set(key, entry);
    }
    return entry.plan;
  }

  /** The target speed of the current text, as shown and as used by the pass rule. */
  currentTarget(): number {
    return targetForText(this.tempos, this.text, overallTarget(this.tempos));
  }

  private charAtCursor(): string | null {
    return this.cursor < this.text.length ? this.text[this.cursor] : null;
  }

  private markCursor(index: number): void {
    const layout = this.layout;
    let colors = this.cursorColors.get(layout);
    if (!colors) {
      colors = new Map();
      this.cursorColors.set(layout, colors);
    }
    const char = this.text[index];
    let color = colors.get(char);
    if (color === undefined) {
      color = fingerColorFor(char, layout)?.background ?? null;
      colors.set(char, color);
    }
    this.deps.view.markCursor(index, color);
  }

  /** Speed and accuracy from the running totals; the page is touched only when a figure changes. */
  private refreshFigures(): void {
    const wpm = roundHalfUp(this.totals.wpm);
    const acc = roundHalfUp(this.totals.accuracy * 100);
    if (wpm === this.shownWpm && acc === this.shownAcc) return;
    this.shownWpm = wpm;
    this.shownAcc = acc;
    this.deps.view.setFigures(String(wpm), `${acc} %`);
  }
}
