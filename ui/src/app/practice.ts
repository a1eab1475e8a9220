// The practice screen's controller: one exercise at a time, every key press turned into a stroke,
// the run evaluated at its end. The logic talks to the page through a small view and takes clock,
// timers and storage from its dependencies, so a test can drive a whole run without a browser.
// Its texts, figures and pass rule are in modules of their own beside it.
import {
  addStroke,
  charForKeyEvent,
  emptyStats,
  fullPlan,
  generateExercise,
  generateExtraExercise,
  isExtraLesson,
  makeRng,
  makeStroke,
  ngramModelFor,
  overallTarget,
  sentencesFor,
  spellFor,
  summarizeRun,
  targetForText,
  TrainerTuning,
  updateTempos,
  wordListFor,
} from '../core';
import type { KeyInput, Layout, Lesson, RunSummary, StatsSet, Stroke, TempoMap } from '../core';
import { roundHalfUp } from '../page/format';
import { passes } from './pass-rule';
import { saveFailedText } from './practice-texts';
import { practiseList, RunTotals } from './run-figures';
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
  setLessons(lessons: readonly Lesson[], selected: number): void;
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

  /** Words and sentences per layout and language, spelled for the layout once. */
  private readonly spelled = new Map<
    string,
    { layout: Layout; words: readonly string[]; sentences: readonly string[] }
  >();

  constructor(private readonly deps: PracticeDeps) {}

  get layout(): Layout {
    return layoutOf(this.deps.settings);
  }

  /** Takes over the stored statistics and tempos of the current layout. */
  setProgress(stats: StatsSet, tempos: TempoMap): void {
    this.stats = stats;
    this.tempos = tempos;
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

  newExercise(): void {
    const { settings, view } = this.deps;
    const layout = this.layout;
    this.deps.hideDoneBanner();
    const lessons = this.lessonsFor(layout, settings.language);
    // Clamped in memory only; storage learns it with the next save of any kind.
    if (settings.lessonIndex > lessons.length - 1) settings.lessonIndex = lessons.length - 1;
    view.setLessons(lessons, settings.lessonIndex);
    const lesson = lessons[settings.lessonIndex] ?? lessons[0];
    view.setNew(lesson.newChars.length > 0 || !isExtraLesson(lesson) ? lesson.newChars.join(' ') : lesson.title);
    const focus = this.panel ? this.panel.focusFor(lesson.chars) : [];
    // The seed is the clock in microseconds, so two exercises in the same millisecond still differ.
    const seed = this.deps.now() * 1000;
    const { words, sentences } = this.textsFor(layout, settings.language);
    const model = ngramModelFor(settings.language);
    const length = TrainerTuning.exerciseLength;
    const rng = makeRng(seed);
    const source = this.source;
    view.showSource(source ? source.status() : null);
    if (source) {
      view.setNew(source.label);
      this.beginRun(source.text(rng, length));
      return;
    }
    const text = isExtraLesson(lesson)
      ? generateExtraExercise(lesson, words, length, rng, model, focus, sentences)
      : generateExercise(lesson, words, length, rng, model, focus);
    this.beginRun(text);
  }

  /** The practice language's words and sentences spelled for the layout ("ss" on a board without ß). */
  private textsFor(layout: Layout, language: string): { words: readonly string[]; sentences: readonly string[] } {
    const key = `${layout.id}\u0000${language}`;
    let texts = this.spelled.get(key);
    if (!texts || texts.layout !== layout) {
      texts = {
        layout,
        words: wordListFor(language).map((word) => spellFor(word, layout)),
        sentences: sentencesFor(language).map((sentence) => spellFor(sentence, layout)),
      };
      this.spelled.set(key, texts);
    }
    return texts;
  }

  /** Starts a run over the given text (the second half of a new exercise). */
  beginRun(text: string): void {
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
    view.setTarget(String(roundHalfUp(this.currentTarget())));
    view.setWeak(practiseList(this.tempos, this.stats));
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
      entry = { layout, plan: fullPlan(layout, language) };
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
