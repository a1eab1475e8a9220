// Practice minutes per local calendar day toward a daily goal, the once-a-day congratulation and the
// break reminder after a long stretch of continuous practice.

import { DAILY_KEY, DEFAULT_GOAL_MIN, GOAL_OPTIONS, pageStore, type KeyValueStore, type Settings } from './settings';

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
export function loadDailyLog(store: KeyValueStore | null = pageStore()): DailyLog {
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
export function saveDailyLog(log: DailyLog, store: KeyValueStore | null = pageStore()): void {
  if (!store) throw new Error('Kein Speicher verfügbar');
  store.setItem(DAILY_KEY, JSON.stringify(log));
}

/** A new log with the time added to the day, keeping only the most recent `keepDays` day entries. */
export function addPracticeTime(log: DailyLog, key: string, ms: number, keepDays = DailyTuning.keepDays): DailyLog {
  if (!(ms > 0)) return log;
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

/** What the daily goal changes on the page; the DOM version is `bindDailyView`. */
export interface DailyView {
  render(display: GoalDisplay): void;
  setBreakVisible(visible: boolean): void;
  showDone(text: string): void;
  hideDone(): void;
}

export interface DailyGoalOptions {
  store?: KeyValueStore | null;
  /** The current goal in minutes (the settings' `dailyGoalMin`), read at every use. */
  goalMin: () => number;
  /** Wall clock, ms since 1970; gives the local date. */
  wallNow?: () => number;
  /** Monotonic clock in ms, for keystrokes counted without an explicit time. */
  monoNow?: () => number;
  view?: DailyView | null;
  /** The log loaded at start-up; loaded from the store when absent. */
  log?: DailyLog;
  tuning?: DailyTuning;
}

/** The daily goal's state for one page load: the log (saved at every change) and a fresh practice clock. */
export class DailyGoal {
  log: DailyLog;
  clock: PracticeClock = freshClock();
  view: DailyView | null;
  private readonly store: KeyValueStore | null;
  private readonly goalMin: () => number;
  private readonly wallNow: () => number;
  private readonly monoNow: () => number;
  private readonly tuning: DailyTuning;

  constructor(options: DailyGoalOptions) {
    this.store = options.store === undefined ? pageStore() : options.store;
    this.goalMin = options.goalMin;
    this.wallNow = options.wallNow ?? Date.now;
    this.monoNow = options.monoNow ?? (() => performance.now());
    this.view = options.view ?? null;
    this.tuning = options.tuning ?? DailyTuning;
    this.log = options.log ?? loadDailyLog(this.store);
  }

  today(): string {
    return dateKey(new Date(this.wallNow()));
  }

  practisedToday(): number {
    return this.log.days[this.today()] ?? 0;
  }

  /** For every exercise keystroke that maps to a character, before it is evaluated. */
  countKeystroke(now: number = this.monoNow()): void {
    const step = stepClock(this.clock, now, this.tuning);
    this.clock = step.clock;
    if (step.reset) this.view?.setBreakVisible(false);
    if (step.added > 0) {
      // The date is taken now, so a gap that ends after midnight counts for the new day.
      this.log = addPracticeTime(this.log, this.today(), step.added, this.tuning.keepDays);
      saveDailyLog(this.log, this.store);
    }
    if (step.showBreak) this.view?.setBreakVisible(true);
    this.refresh();
  }

  /** After a run's saves; true when the done banner was shown (then no next exercise starts by itself). */
  runFinished(): boolean {
    const today = this.today();
    const goal = this.goalMin();
    if (!goalProgress(this.practisedToday(), goal).done || this.log.doneOn === today) return false;
    this.log = { ...this.log, doneOn: today };
    saveDailyLog(this.log, this.store);
    this.view?.showDone(doneBannerText(goal));
    return true;
  }

  refresh(): GoalDisplay {
    const display = goalDisplay(this.practisedToday(), this.goalMin());
    this.view?.render(display);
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
}

function byId<T extends HTMLElement>(root: ParentNode, id: string): T {
  const el = root.querySelector<T>(`#${id}`);
  if (!el) throw new Error(`Element #${id} fehlt`);
  return el;
}

/** The goal card and the two banners as rendered by the page. */
export function bindDailyView(root: ParentNode): DailyView {
  const text = byId(root, 'tzText');
  const bar = byId(root, 'tzBar');
  const fill = bar.querySelector<HTMLElement>('.bar-fill');
  const pause = byId(root, 'pause');
  const done = byId(root, 'geschafft');
  const doneText = byId(root, 'geschafftText');
  return {
    render(display) {
      text.textContent = display.text;
      if (fill) fill.style.width = `${display.percent}%`;
      bar.setAttribute('aria-valuenow', String(display.percent));
      bar.setAttribute('aria-valuetext', display.text);
      bar.classList.toggle('is-done', display.done);
    },
    setBreakVisible(visible) {
      pause.hidden = !visible;
    },
    showDone(message) {
      doneText.textContent = message;
      done.hidden = false;
    },
    hideDone() {
      done.hidden = true;
    },
  };
}

export interface DailyControls {
  /** The page's one settings record, changed in place. */
  settings: Settings;
  saveSettings(settings: Settings): void;
  newExercise(): void;
  focusText(): void;
}

/**
 * Wires the goal select and the two banner buttons, and refreshes the display when the page
 * becomes visible again or the window gains the focus (a page left open over midnight then shows
 * the new day). Returns a function that removes the listeners.
 */
export function attachDailyControls(
  root: ParentNode,
  daily: DailyGoal,
  controls: DailyControls,
  win: Window | null = typeof window === 'undefined' ? null : window,
): () => void {
  const select = byId<HTMLSelectElement>(root, 'goalMin');
  const pauseOk = byId(root, 'pauseOk');
  const more = byId(root, 'geschafftMore');
  select.value = String(controls.settings.dailyGoalMin);

  const onGoal = () => {
    controls.settings.dailyGoalMin = Number(select.value);
    controls.saveSettings(controls.settings);
    daily.refresh();
  };
  const onPauseOk = () => {
    daily.continuePractice();
    controls.focusText();
  };
  const onMore = () => {
    daily.hideDone();
    controls.newExercise();
    controls.focusText();
  };
  const onWake = () => daily.refresh();

  select.addEventListener('change', onGoal);
  pauseOk.addEventListener('click', onPauseOk);
  more.addEventListener('click', onMore);
  win?.document.addEventListener('visibilitychange', onWake);
  win?.addEventListener('focus', onWake);
  return () => {
    select.removeEventListener('change', onGoal);
    pauseOk.removeEventListener('click', onPauseOk);
    more.removeEventListener('click', onMore);
    win?.document.removeEventListener('visibilitychange', onWake);
    win?.removeEventListener('focus', onWake);
  };
}
