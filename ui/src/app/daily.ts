// Practice minutes per local calendar day toward a daily goal, the once-a-day congratulation and the
// break reminder after a long stretch of continuous practice.

import { DAILY_KEY, DEFAULT_GOAL_MIN, GOAL_OPTIONS, type KeyValueStore } from '../storage/settings';

export interface DailyTuning {
  readonly goalOptions: readonly number[];
  readonly defaultGoalMin: number;
  readonly breakAfterMin: number;
  /** Longest gap between two keystrokes that still counts as practice. */
  readonly idleMs: number;
  /** Gap from which continuous practice starts afresh. */
  readonly sessionResetMs: number;
  readonly keepDays: number;
}

export const DailyTuning: DailyTuning = Object.freeze({
  goalOptions: GOAL_OPTIONS,
  defaultGoalMin: DEFAULT_GOAL_MIN,
  breakAfterMin: 20,
  idleMs: 5000,
  sessionResetMs: 120000,
  keepDays: 30,
});

export interface DailyLog {
  /** Date key → practised milliseconds (fractions allowed, always > 0). */
  days: Record<string, number>;
  /** Day on which the done banner was last shown. */
  doneOn: string | null;
}

export interface PracticeClock {
  ms: number;
  lastAt: number | null;
  hinted: boolean;
}

export interface GoalProgress {
  ratio: number;
  done: boolean;
  remainingMin: number;
}

export interface ClockStep {
  clock: PracticeClock;
  added: number;
  showBreak: boolean;
  reset: boolean;
}

export const DAILY_TEXTS = Object.freeze({
  breakTitle: 'Zeit für eine kurze Pause',
  breakText:
    'Du übst seit etwa 20 Minuten am Stück. Schau kurz vom Bildschirm weg, lass die Hände los und lockere sie, steh kurz auf, wenn du magst.',
  breakButton: 'Weiter üben',
  doneTitle: 'Heute geschafft',
  doneButton: 'Noch eine Runde',
});

export function emptyLog(): DailyLog {
  return { days: {}, doneOn: null };
}

export function freshClock(): PracticeClock {
  return { ms: 0, lastAt: null, hinted: false };
}

const pad2 = (n: number) => String(n).padStart(2, '0');

/** Local calendar date as YYYY-MM-DD, so that a day runs from local midnight to local midnight. */
export function dateKey(date: Date): string {
  return `${String(date.getFullYear()).padStart(4, '0')}-${pad2(date.getMonth() + 1)}-${pad2(date.getDate())}`;
}

const DATE_KEY = /^\d{4}-\d{2}-\d{2}$/;

/** Never fails: unreadable text gives an empty log, and invalid day entries are dropped. */
export function loadDailyLog(store: KeyValueStore | null): DailyLog {
  try {
    if (!store) return emptyLog();
    const parsed: unknown = JSON.parse(store.getItem(DAILY_KEY) ?? 'null');
    const raw = typeof parsed === 'object' && parsed !== null ? (parsed as Record<string, unknown>) : {};
    const days: Record<string, number> = {};
    const storedDays = raw.days;
    if (typeof storedDays === 'object' && storedDays !== null) {
      for (const [key, value] of Object.entries(storedDays as Record<string, unknown>)) {
        if (DATE_KEY.test(key) && typeof value === 'number' && Number.isFinite(value) && value > 0) days[key] = value;
      }
    }
    return { days, doneOn: typeof raw.doneOn === 'string' ? raw.doneOn : null };
  } catch {
    return emptyLog();
  }
}

/** Failures of the store (full, unavailable) reach the caller. */
export function saveDailyLog(log: DailyLog, store: KeyValueStore | null): void {
  if (!store) throw new Error('Kein Speicher verfügbar');
  store.setItem(DAILY_KEY, JSON.stringify(log));
}

/** A new log with the time added to the day, keeping only the most recent `keepDays` day entries. */
export function addPracticeTime(log: DailyLog, key: string, ms: number, keepDays = DailyTuning.keepDays): DailyLog {
  if (!(ms > 0)) return log;
  const current = log.days[key];
  // Runs at every counted keystroke: more time on a day already listed changes nothing to trim.
  if (current !== undefined && Object.keys(log.days).length <= keepDays) {
    return { days: { ...log.days, [key]: current + ms }, doneOn: log.doneOn };
  }
  const merged: Record<string, number> = { ...log.days, [key]: (log.days[key] ?? 0) + ms };
  // Date keys sort chronologically as text; the bound counts entries, not calendar days.
  const keys = Object.keys(merged).sort().slice(-keepDays);
  const days: Record<string, number> = {};
  for (const k of keys) days[k] = merged[k];
  return { days, doneOn: log.doneOn };
}

export function goalProgress(practisedMs: number, goalMin: number): GoalProgress {
  const goalMs = goalMin * 60000;
  const done = practisedMs >= goalMs;
  return {
    ratio: done ? 1 : Math.max(0, practisedMs / goalMs),
    done,
    remainingMin: done ? 0 : Math.ceil((goalMs - practisedMs) / 60000),
  };
}

export function stepClock(clock: PracticeClock, now: number, tuning: DailyTuning = DailyTuning): ClockStep {
  const gap = clock.lastAt === null ? 0 : Math.max(0, now - clock.lastAt);
  const reset = clock.lastAt !== null && gap >= tuning.sessionResetMs;
  const base = reset ? freshClock() : clock;
  const added = gap > 0 && gap <= tuning.idleMs && !reset ? gap : 0;
  const ms = base.ms + added;
  const showBreak = !base.hinted && ms >= tuning.breakAfterMin * 60000;
  return { clock: { ms, lastAt: now, hinted: base.hinted || showBreak }, added, showBreak, reset };
}

export interface GoalDisplay {
  text: string;
  /** 0 to 100, the bar's value and fill width. */
  percent: number;
  done: boolean;
}

export function goalDisplay(practisedMs: number, goalMin: number): GoalDisplay {
  const p = goalProgress(practisedMs, goalMin);
  const minutes = Math.floor(practisedMs / 60000);
  const text = p.done
    ? `${minutes} Min geübt, Ziel von ${goalMin} Min erreicht`
    : `${minutes} von ${goalMin} Min, noch ${p.remainingMin} Min`;
  return { text, percent: Math.round(p.ratio * 100), done: p.done };
}

export function doneBannerText(goalMin: number): string {
  return `Du hast dein Tagesziel von ${goalMin} Minuten erreicht. Kurz und regelmäßig bringt mehr als lange am Stück. Mach morgen weiter, oder übe noch eine Runde, wenn du Lust hast.`;
}

/** What the daily goal changes on the page. */
export interface DailyView {
  render(display: GoalDisplay): void;
  setBreakVisible(visible: boolean): void;
  showDone(text: string): void;
  hideDone(): void;
}

export interface DailyGoalOptions {
  store: KeyValueStore | null;
  /** The current goal in minutes (the settings' `dailyGoalMin`), read at every use. */
  goalMin: () => number;
  /** Wall clock, ms since 1970; gives the local date. */
  wallNow?: () => number;
  view?: DailyView | null;
  /** The log loaded at start-up; loaded from the store when absent. */
  log?: DailyLog;
  tuning?: DailyTuning;
  /** Timer for the delayed save of the log. */
  setTimer: (fn: () => void, ms: number) => unknown;
  clearTimer: (handle: unknown) => void;
  /** Told of the first failing save after a successful one (practice goes on regardless). */
  onSaveError?: (error: unknown) => void;
}

/**
 * Longest time practice may stay unsaved while typing. Writing the log at every keystroke costs a
 * synchronous storage write of a few tenths of a millisecond inside each key press; saving at most
 * once a second, and at once at the moments that matter, keeps the key press cheap and loses at
 * most a second of practice time if the page is killed outright.
 */
export const SAVE_EVERY_MS = 1000;

/**
 * The daily goal's state for one page load: the log (saved shortly after every change, see
 * `SAVE_EVERY_MS`) and a fresh practice clock.
 */
export class DailyGoal {
  log: DailyLog;
  clock: PracticeClock = freshClock();
  private shownView: DailyView | null;
  private readonly store: KeyValueStore | null;
  private readonly goalMin: () => number;
  private readonly wallNow: () => number;
  private readonly tuning: DailyTuning;
  private readonly setTimer: (fn: () => void, ms: number) => unknown;
  private readonly clearTimer: (handle: unknown) => void;
  private readonly onSaveError: (error: unknown) => void;
  /** The log holds changes the store has not seen yet. */
  private dirty = false;
  private timer: unknown = null;
  private saveFailing = false;
  /** What the view shows now; null when unknown (no render yet, or a new view). */
  private shown: GoalDisplay | null = null;

  constructor(options: DailyGoalOptions) {
    this.store = options.store;
    this.goalMin = options.goalMin;
    this.wallNow = options.wallNow ?? Date.now;
    this.shownView = options.view ?? null;
    this.tuning = options.tuning ?? DailyTuning;
    this.setTimer = options.setTimer;
    this.clearTimer = options.clearTimer;
    this.onSaveError = options.onSaveError ?? (() => undefined);
    this.log = options.log ?? loadDailyLog(this.store);
  }

  get view(): DailyView | null {
    return this.shownView;
  }

  set view(view: DailyView | null) {
    this.shownView = view;
    this.shown = null;
  }

  today(): string {
    return dateKey(new Date(this.wallNow()));
  }

  practisedToday(): number {
    return this.log.days[this.today()] ?? 0;
  }

  /** True while practice time is waiting for its save. */
  get unsaved(): boolean {
    return this.dirty;
  }

  /**
   * For every exercise keystroke that maps to a character, before it is evaluated. Never throws
   * for a failing store: the key press must go on, the time stays in memory and the next save
   * tries again.
   */
  countKeystroke(now: number): void {
    const step = stepClock(this.clock, now, this.tuning);
    this.clock = step.clock;
    if (step.reset) this.view?.setBreakVisible(false);
    // The date is taken now, so a gap that ends after midnight counts for the new day. Taken
    // once: local-time dates cost more than the rest of the keystroke's bookkeeping.
    const today = this.today();
    if (step.added > 0) {
      const goalMs = this.goalMin() * 60000;
      const before = this.log.days[today] ?? 0;
      this.log = addPracticeTime(this.log, today, step.added, this.tuning.keepDays);
      this.dirty = true;
      // Reaching the goal is saved at once; ordinary progress within the next second.
      if (before < goalMs && before + step.added >= goalMs) this.flush();
      else this.scheduleSave();
    }
    if (step.showBreak) this.view?.setBreakVisible(true);
    this.show(this.log.days[today] ?? 0);
  }

  /**
   * Saves unsaved changes now (end of a run, page hidden or left). Returns false when the store
   * failed; the changes then stay marked and the next save tries again.
   */
  flush(): boolean {
    this.cancelTimer();
    if (!this.dirty) return true;
    try {
      saveDailyLog(this.log, this.store);
    } catch (error) {
      // Reported once per stretch of failures: a full store fails at every attempt.
      if (!this.saveFailing) this.onSaveError(error);
      this.saveFailing = true;
      return false;
    }
    this.dirty = false;
    this.saveFailing = false;
    return true;
  }

  /** Forgets unsaved changes, for when the stored log has been removed and must stay removed. */
  discardUnsaved(): void {
    this.cancelTimer();
    this.dirty = false;
  }

  /**
   * After a run's saves; true when the done banner was shown (then no next exercise starts by
   * itself). Saves the run's practice time first; a failing save of the banner day reaches the caller.
   */
  runFinished(): boolean {
    this.flush();
    const today = this.today();
    const goal = this.goalMin();
    if (!goalProgress(this.practisedToday(), goal).done || this.log.doneOn === today) return false;
    this.log = { ...this.log, doneOn: today };
    this.dirty = true;
    saveDailyLog(this.log, this.store);
    this.dirty = false;
    this.view?.showDone(doneBannerText(goal));
    return true;
  }

  /** Recomputes the goal display; the view is touched only when what it shows changes. */
  refresh(): GoalDisplay {
    return this.show(this.practisedToday());
  }

  private show(practised: number): GoalDisplay {
    const display = goalDisplay(practised, this.goalMin());
    const shown = this.shown;
    if (!shown || shown.text !== display.text || shown.percent !== display.percent || shown.done !== display.done) {
      this.view?.render(display);
      this.shown = display;
    }
    return display;
  }

  /** "Weiter üben": the next 20 minutes of practice bring the banner back. */
  continuePractice(): void {
    this.view?.setBreakVisible(false);
    this.clock = { ...this.clock, ms: 0, hinted: false };
  }

  hideDone(): void {
    this.view?.hideDone();
  }

  private scheduleSave(): void {
    if (this.timer !== null) return;
    this.timer = this.setTimer(() => {
      this.timer = null;
      this.flush();
    }, SAVE_EVERY_MS);
  }

  private cancelTimer(): void {
    if (this.timer === null) return;
    this.clearTimer(this.timer);
    this.timer = null;
  }
}
