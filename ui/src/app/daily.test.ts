import { describe, expect, it } from 'vitest';
import {
  DailyGoal,
  addPracticeTime,
  dateKey,
  freshClock,
  goalDisplay,
  loadDailyLog,
  stepClock,
  type DailyLog,
  type DailyView,
  type GoalDisplay,
} from './daily';
import { DAILY_KEY, MemoryStore } from '../storage/settings';

const MIN = 60000;

describe('loadDailyLog', () => {
  const cases: { name: string; stored: string | null; expected: unknown }[] = [
    { name: 'absent', stored: null, expected: { days: {}, doneOn: null } },
    { name: 'not JSON', stored: '{oops', expected: { days: {}, doneOn: null } },
    { name: 'a number', stored: '5', expected: { days: {}, doneOn: null } },
    { name: 'no days', stored: '{"doneOn":"2025-01-02"}', expected: { days: {}, doneOn: '2025-01-02' } },
    {
      name: 'invalid day entries dropped',
      stored: JSON.stringify({
        days: {
          '2025-01-02': 1500.5,
          '2025-1-03': 10,
          '2025-01-4': 10,
          '2025-01-05': 0,
          '2025-01-06': -3,
          '2025-01-07': '9',
          '2025-01-08': null,
          'x2025-01-09': 1,
        },
        doneOn: 7,
      }),
      expected: { days: { '2025-01-02': 1500.5 }, doneOn: null },
    },
    {
      name: 'doneOn text of any form',
      stored: '{"days":[],"doneOn":"gestern"}',
      expected: { days: {}, doneOn: 'gestern' },
    },
  ];
  it.each(cases)('$name', ({ stored, expected }) => {
    expect(loadDailyLog(new MemoryStore(stored === null ? {} : { [DAILY_KEY]: stored }))).toEqual(expected);
  });
});

describe('dateKey', () => {
  it.each([
    [new Date(2025, 0, 5, 0, 0, 1), '2025-01-05'],
    [new Date(2025, 11, 31, 23, 59, 59), '2025-12-31'],
    [new Date(999, 8, 9, 12), '0999-09-09'],
  ])('%s gives %s in local time', (date, key) => {
    expect(dateKey(date)).toBe(key);
  });
});

describe('addPracticeTime', () => {
  it('adds to the day and ignores non-positive amounts', () => {
    const log = { days: { '2025-01-01': 100 }, doneOn: 'x' };
    expect(addPracticeTime(log, '2025-01-01', 50.5)).toEqual({ days: { '2025-01-01': 150.5 }, doneOn: 'x' });
    expect(addPracticeTime(log, '2025-01-02', 0)).toBe(log);
    expect(addPracticeTime(log, '2025-01-02', -1)).toBe(log);
    expect(log.days['2025-01-01']).toBe(100);
  });

  it('keeps the 30 most recent day entries, not 30 calendar days', () => {
    let log: DailyLog = { days: {}, doneOn: null };
    // 30 entries spread over three months, inserted newest first.
    for (let i = 30; i >= 1; i--) log = addPracticeTime(log, dateKey(new Date(2025, 0, i * 3)), 1000);
    expect(Object.keys(log.days)).toHaveLength(30);
    const next = addPracticeTime(log, '2025-06-01', 1);
    expect(Object.keys(next.days)).toHaveLength(30);
    expect(next.days['2025-01-03']).toBeUndefined();
    expect(Object.keys(next.days)[29]).toBe('2025-06-01');
    // A stored log beyond the bound is trimmed at the next addition, also to a day it holds.
    const stored = { days: { ...next.days, '2024-12-01': 5, '2024-12-02': 5 }, doneOn: null };
    const trimmed = addPracticeTime(stored, '2025-06-01', 1);
    expect(Object.keys(trimmed.days)).toHaveLength(30);
    expect(trimmed.days['2024-12-01']).toBeUndefined();
    expect(trimmed.days['2025-06-01']).toBe(2);
  });
});

describe('stepClock', () => {
  /** Runs keystrokes at the given times and renders each step as "added/ms[+break][ reset]". */
  function run(times: number[], clock = freshClock()): string {
    return times
      .map((t) => {
        const step = stepClock(clock, t);
        clock = step.clock;
        return `${step.added}/${step.clock.ms}${step.showBreak ? '+break' : ''}${step.reset ? ' reset' : ''}`;
      })
      .join(', ');
  }

  it.each([
    { name: 'first keystroke adds nothing', times: [1000], expected: '0/0' },
    { name: 'keystrokes 4 s apart add 4 s each', times: [0, 4000, 8000], expected: '0/0, 4000/4000, 4000/8000' },
    { name: 'exactly 5 s still counts', times: [0, 5000], expected: '0/0, 5000/5000' },
    {
      name: 'a 6 s gap adds nothing but continues',
      times: [0, 4000, 10000, 11000],
      expected: '0/0, 4000/4000, 0/4000, 1000/5000',
    },
    {
      name: 'exactly 120 s starts a new stretch',
      times: [0, 4000, 124000, 125000],
      expected: '0/0, 4000/4000, 0/0 reset, 1000/1000',
    },
    { name: 'just under 120 s continues', times: [0, 4000, 123999], expected: '0/0, 4000/4000, 0/4000' },
    { name: 'a clock going backwards adds nothing', times: [5000, 4000, 4500], expected: '0/0, 0/0, 500/500' },
  ])('$name', ({ times, expected }) => {
    expect(run(times)).toBe(expected);
  });

  it('shows the break once per stretch at 20 minutes', () => {
    const almost = { ms: 20 * MIN - 3000, lastAt: 0, hinted: false };
    expect(run([4000, 8000, 12000], almost)).toBe(
      `4000/${20 * MIN + 1000}+break, 4000/${20 * MIN + 5000}, 4000/${20 * MIN + 9000}`,
    );
    // A new stretch after the long gap may bring it again after another 20 minutes.
    const hinted = { ms: 25 * MIN, lastAt: 0, hinted: true };
    expect(stepClock(hinted, 200000)).toEqual({
      clock: { ms: 0, lastAt: 200000, hinted: false },
      added: 0,
      showBreak: false,
      reset: true,
    });
  });
});

describe('goalDisplay', () => {
  it.each([
    { practised: 0, goal: 12, expected: { text: '0 von 12 Min, noch 12 Min', percent: 0, done: false } },
    { practised: 11.5 * MIN, goal: 12, expected: { text: '11 von 12 Min, noch 1 Min', percent: 96, done: false } },
    {
      practised: 12 * MIN,
      goal: 12,
      expected: { text: '12 Min geübt, Ziel von 12 Min erreicht', percent: 100, done: true },
    },
    { practised: 12 * MIN - 1, goal: 12, expected: { text: '11 von 12 Min, noch 1 Min', percent: 100, done: false } },
    {
      practised: 17.9 * MIN,
      goal: 15,
      expected: { text: '17 Min geübt, Ziel von 15 Min erreicht', percent: 100, done: true },
    },
    { practised: 60001, goal: 10, expected: { text: '1 von 10 Min, noch 9 Min', percent: 10, done: false } },
  ])('$practised ms of $goal Min', ({ practised, goal, expected }) => {
    expect(goalDisplay(practised, goal)).toEqual(expected);
  });
});

/** A view that records what was shown, compactly. */
class RecordingView implements DailyView {
  shown: GoalDisplay | null = null;
  breakVisible = false;
  done: string | null = null;
  doneCount = 0;
  render(display: GoalDisplay) {
    this.shown = display;
  }
  setBreakVisible(visible: boolean) {
    this.breakVisible = visible;
  }
  showDone(text: string) {
    this.done = text;
    this.doneCount++;
  }
  hideDone() {
    this.done = null;
  }
}

/** Timers that run only when a test says so. */
class FakeTimers {
  private next = 1;
  readonly pending = new Map<number, { fn: () => void; ms: number }>();
  set = (fn: () => void, ms: number) => {
    const id = this.next++;
    this.pending.set(id, { fn, ms });
    return id;
  };
  clear = (id: unknown) => {
    this.pending.delete(id as number);
  };
  runAll() {
    const due = [...this.pending.values()];
    this.pending.clear();
    for (const t of due) t.fn();
  }
}

function setUp(stored: Record<string, string> = {}, goal = { min: 12 }) {
  const store = new MemoryStore(stored);
  let wall = new Date(2025, 2, 10, 9, 0).getTime();
  const view = new RecordingView();
  const timers = new FakeTimers();
  const saveErrors: unknown[] = [];
  const daily = new DailyGoal({
    store,
    goalMin: () => goal.min,
    wallNow: () => wall,
    view,
    setTimer: timers.set,
    clearTimer: timers.clear,
    onSaveError: (error) => saveErrors.push(error),
  });
  /** Types keystrokes 1 s apart for the given minutes, starting at monotonic time t. */
  const type = (t: number, minutes: number) => {
    for (let i = 0; i <= minutes * 60; i++) daily.countKeystroke(t + i * 1000);
    return t + minutes * 60 * 1000;
  };
  const storedDays = () => JSON.parse(store.getItem(DAILY_KEY) as string).days;
  return { store, view, daily, goal, type, timers, saveErrors, storedDays, setWall: (d: Date) => (wall = d.getTime()) };
}

describe('DailyGoal', () => {
  it('counts practice into today at once and saves it with one delayed write per second', () => {
    const { store, view, daily, timers, storedDays } = setUp({
      [DAILY_KEY]: '{"days":{"2025-03-10":60000,"2025-03-09":5}}',
    });
    daily.countKeystroke(100);
    expect(timers.pending.size).toBe(0);
    daily.countKeystroke(3100);
    daily.countKeystroke(3300);
    expect(daily.practisedToday()).toBe(63200);
    expect(view.shown?.text).toBe('1 von 12 Min, noch 11 Min');
    // Nothing written yet, and only one save waiting for both keystrokes.
    expect(store.getItem(DAILY_KEY)).toBe('{"days":{"2025-03-10":60000,"2025-03-09":5}}');
    expect([...timers.pending.values()].map((t) => t.ms)).toEqual([1000]);
    timers.runAll();
    expect(storedDays()).toEqual({ '2025-03-09': 5, '2025-03-10': 63200 });
    expect(daily.unsaved).toBe(false);
    daily.countKeystroke(3500);
    expect(timers.pending.size).toBe(1);
  });

  it('saves at once at the end of a run and when the goal is reached, leaving no timer behind', () => {
    const { daily, timers, storedDays } = setUp({}, { min: 10 });
    daily.countKeystroke(0);
    daily.countKeystroke(800);
    daily.runFinished();
    expect(storedDays()).toEqual({ '2025-03-10': 800 });
    expect(timers.pending.size).toBe(0);
    // Keystrokes 4 s apart up to 3.2 s short of the goal wait for the timer; the one that
    // reaches the goal writes the log itself.
    for (let i = 1; i <= 149; i++) daily.countKeystroke(800 + i * 4000);
    expect(storedDays()).toEqual({ '2025-03-10': 800 });
    expect(timers.pending.size).toBe(1);
    daily.countKeystroke(800 + 150 * 4000);
    expect(storedDays()).toEqual({ '2025-03-10': 10 * MIN + 800 });
    expect(timers.pending.size).toBe(0);
    expect(daily.unsaved).toBe(false);
  });

  it('forgets unsaved time when told that the stored log is gone', () => {
    const { store, daily, timers } = setUp();
    daily.countKeystroke(0);
    daily.countKeystroke(1000);
    daily.discardUnsaved();
    expect(timers.pending.size).toBe(0);
    expect(daily.flush()).toBe(true);
    expect(store.getItem(DAILY_KEY)).toBeNull();
  });

  it('redraws the goal only when what it shows changes', () => {
    const { view, daily } = setUp();
    const renders: string[] = [];
    view.render = (display) => void renders.push(`${display.text} ${display.percent}`);
    daily.countKeystroke(0);
    for (let t = 1000; t <= 80000; t += 1000) daily.countKeystroke(t);
    // 80 s of a 12-minute goal: the bar moves at each whole percent (7.2 s), the text once at 1 min.
    expect(renders).toEqual([
      '0 von 12 Min, noch 12 Min 0',
      ...Array.from({ length: 8 }, (_, i) => `0 von 12 Min, noch 12 Min ${i + 1}`),
      '1 von 12 Min, noch 11 Min 8',
      ...Array.from({ length: 3 }, (_, i) => `1 von 12 Min, noch 11 Min ${i + 9}`),
    ]);
    daily.refresh();
    expect(renders).toHaveLength(13);
    // A new view has shown nothing yet.
    daily.view = view;
    daily.refresh();
    expect(renders).toHaveLength(14);
  });

  it('counts a gap that ends after midnight for the new day', () => {
    const { daily, timers, storedDays, setWall } = setUp();
    setWall(new Date(2025, 2, 10, 23, 59, 59));
    daily.countKeystroke(0);
    setWall(new Date(2025, 2, 11, 0, 0, 2));
    daily.countKeystroke(3000);
    timers.runAll();
    expect(storedDays()).toEqual({ '2025-03-11': 3000 });
  });

  it('shows the done banner once per day, at the end of the run that reached the goal', () => {
    const goal = { min: 10 };
    const { view, daily, type, setWall } = setUp({}, goal);
    let t = type(0, 9);
    expect(daily.runFinished()).toBe(false);
    t = type(t + 1000, 1.5);
    expect(view.doneCount).toBe(0);
    expect(daily.runFinished()).toBe(true);
    expect(view.done).toBe(
      'Du hast dein Tagesziel von 10 Minuten erreicht. Kurz und regelmäßig bringt mehr als lange am Stück. Mach morgen weiter, oder übe noch eine Runde, wenn du Lust hast.',
    );
    expect(daily.log.doneOn).toBe('2025-03-10');
    // Raising the goal and reaching it the same day brings no second banner.
    goal.min = 15;
    t = type(t + 1000, 6);
    expect(daily.runFinished()).toBe(false);
    // The next day it can appear again.
    setWall(new Date(2025, 2, 11, 8, 0));
    type(t + 200000, 16);
    expect(daily.runFinished()).toBe(true);
    expect(view.doneCount).toBe(2);
  });

  it('shows the break after 20 minutes, hides it at the keystroke after a long gap, and again after "Weiter üben"', () => {
    const { view, daily, type } = setUp();
    let t = type(0, 19.9);
    expect(view.breakVisible).toBe(false);
    t = type(t, 0.2);
    expect(view.breakVisible).toBe(true);
    daily.countKeystroke(t + 200000);
    expect(view.breakVisible).toBe(false);

    t = type(t + 400000, 20.1);
    expect(view.breakVisible).toBe(true);
    daily.continuePractice();
    expect(view.breakVisible).toBe(false);
    expect(daily.clock.lastAt).toBe(t);
    t = type(t, 19.9);
    expect(view.breakVisible).toBe(false);
    type(t, 0.2);
    expect(view.breakVisible).toBe(true);
  });

  it('keeps counting through a failing store, reports it once and saves again once the store works', () => {
    const { store, daily, timers, saveErrors, storedDays, setWall } = setUp({}, { min: 10 });
    const setItem = store.setItem.bind(store);
    store.setItem = () => {
      throw new Error('full');
    };
    daily.countKeystroke(0);
    expect(() => daily.countKeystroke(1000)).not.toThrow();
    timers.runAll();
    expect(() => daily.countKeystroke(2000)).not.toThrow();
    timers.runAll();
    expect(daily.practisedToday()).toBe(2000);
    expect(daily.unsaved).toBe(true);
    expect(saveErrors).toEqual([new Error('full')]);
    // The goal reached in a key press is saved at once; that failure does not reach the key press either.
    expect(() => {
      for (let t = 3000; t <= 10 * MIN + 3000; t += 1000) daily.countKeystroke(t);
    }).not.toThrow();
    // The banner day is written by the end of the run, whose failure reaches its caller.
    expect(() => daily.runFinished()).toThrow('full');
    store.setItem = setItem;
    setWall(new Date(2025, 2, 10, 9, 30));
    expect(daily.flush()).toBe(true);
    expect(storedDays()['2025-03-10']).toBe(daily.practisedToday());
    expect(JSON.parse(store.getItem(DAILY_KEY) as string).doneOn).toBe('2025-03-10');
  });

  it('never throws from a keystroke without any store', () => {
    const daily = new DailyGoal({
      store: null,
      goalMin: () => 12,
      setTimer: (fn) => fn(),
      clearTimer: () => undefined,
    });
    daily.countKeystroke(0);
    expect(() => daily.countKeystroke(1000)).not.toThrow();
    expect(daily.practisedToday()).toBe(1000);
  });
});
