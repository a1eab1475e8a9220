// @vitest-environment jsdom
import { beforeEach, describe, expect, it } from 'vitest';
import { DailyGoal } from './daily';
import { attachDailyControls, bindDailyView } from './daily.dom';
import { renderPage } from './page.dom';
import { DAILY_KEY, MemoryStore, defaultSettings, type Settings } from '../storage/settings';

const el = (id: string) => document.getElementById(id) as HTMLElement;

let calls: string[];
let settings: Settings;
let wall: number;
let daily: DailyGoal;
let store: MemoryStore;
let timers: (() => void)[];

beforeEach(() => {
  document.body.innerHTML = '<div id="app"></div>';
  renderPage(el('app'));
  calls = [];
  settings = { ...defaultSettings(), dailyGoalMin: 10 };
  wall = new Date(2025, 4, 1, 23, 0).getTime();
  timers = [];
  store = new MemoryStore({
    [DAILY_KEY]: JSON.stringify({ days: { '2025-05-01': 9.5 * 60000, '2025-05-02': 60000 }, doneOn: null }),
  });
  daily = new DailyGoal({
    store,
    goalMin: () => settings.dailyGoalMin,
    wallNow: () => wall,
    view: bindDailyView(document),
    setTimer: (fn) => timers.push(fn),
    clearTimer: () => undefined,
  });
  attachDailyControls(
    document,
    daily,
    {
      settings,
      saveSettings: (s) => calls.push(`save goal ${s.dailyGoalMin}`),
      newExercise: () => calls.push('newExercise'),
      focusText: () => calls.push('focus'),
    },
    window,
  );
});

const bar = () => {
  const b = el('tzBar');
  const fill = b.querySelector('.bar-fill') as HTMLElement;
  return `${el('tzText').textContent} | ${b.getAttribute('aria-valuenow')} ${fill.style.width} ${b.getAttribute('aria-valuetext') === el('tzText').textContent}${b.classList.contains('is-done') ? ' is-done' : ''}`;
};

describe('daily goal on the page', () => {
  it('renders text and bar, and follows a goal change', () => {
    expect((el('goalMin') as HTMLSelectElement).value).toBe('10');
    daily.refresh();
    expect(bar()).toBe('9 von 10 Min, noch 1 Min | 95 95% true');
    const select = el('goalMin') as HTMLSelectElement;
    select.value = '15';
    select.dispatchEvent(new Event('change'));
    expect(settings.dailyGoalMin).toBe(15);
    expect(calls).toEqual(['save goal 15']);
    expect(bar()).toBe('9 von 15 Min, noch 6 Min | 63 63% true');
  });

  it('shows the new day when the window regains the focus', () => {
    daily.refresh();
    wall = new Date(2025, 4, 2, 7, 0).getTime();
    window.dispatchEvent(new Event('focus'));
    expect(bar()).toBe('1 von 10 Min, noch 9 Min | 10 10% true');
  });

  it('marks a reached goal and runs the banner buttons', () => {
    daily.countKeystroke(0);
    for (let t = 5000; t <= 35000; t += 5000) daily.countKeystroke(t);
    expect(bar()).toBe('10 Min geübt, Ziel von 10 Min erreicht | 100 100% true is-done');
    expect(daily.runFinished()).toBe(true);
    expect(el('geschafft').hidden).toBe(false);
    expect(el('geschafftText').textContent).toContain('Tagesziel von 10 Minuten');
    el('geschafftMore').click();
    expect(el('geschafft').hidden).toBe(true);
    expect(calls).toEqual(['newExercise', 'focus']);

    el('pause').hidden = false;
    el('pauseOk').click();
    expect(el('pause').hidden).toBe(true);
    expect(calls).toEqual(['newExercise', 'focus', 'focus']);
  });

  it('saves waiting practice time when the page is hidden or left, and not while it stays visible', () => {
    const storedToday = () => JSON.parse(store.getItem(DAILY_KEY)!).days['2025-05-01'];
    const visibility = (state: 'visible' | 'hidden') => {
      Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => state });
      document.dispatchEvent(new Event('visibilitychange'));
    };
    daily.countKeystroke(0);
    daily.countKeystroke(2000);
    visibility('visible');
    expect(storedToday()).toBe(9.5 * 60000);
    visibility('hidden');
    expect(storedToday()).toBe(9.5 * 60000 + 2000);
    daily.countKeystroke(3000);
    window.dispatchEvent(new Event('pagehide'));
    expect(storedToday()).toBe(9.5 * 60000 + 3000);
    // The timers set meanwhile find nothing left to save.
    store.setItem(DAILY_KEY, 'x');
    for (const fn of timers) fn();
    expect(store.getItem(DAILY_KEY)).toBe('x');
    delete (document as { visibilityState?: unknown }).visibilityState;
  });
});
