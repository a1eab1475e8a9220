// The progress chart's rules: the columns of runs and days, and the caption read out in their place.
import { describe, expect, it } from 'vitest';
import { runEntry as run } from '../../e2e/history';
import { chartCaption, dayColumns, runColumns, DAY_MS } from './history-chart';

describe('chart columns', () => {
  const now = new Date(2025, 2, 3, 10, 0).getTime();

  it('take the last 30 days or all runs, with the target as a level line', () => {
    const runs = [run(0, 10, 0.9, now - 31 * DAY_MS), run(0, 20, 0.95, now - 30 * DAY_MS), run(0, 30, 1, now)];
    expect(runColumns(runs, 'month', now, 25)).toEqual({
      at: [(now - 30 * DAY_MS) / 1000, now / 1000],
      wpm: [20, 30],
      acc: [95, 100],
      target: [25, 25],
    });
    expect(runColumns(runs, 'all', now, 25).wpm).toEqual([10, 20, 30]);
    expect(runColumns([], 'month', now, 25).at).toEqual([]);
  });

  it('list 14 local days up to today, across the change to summer time', () => {
    const at = new Date(2025, 3, 2, 8, 0).getTime();
    const days = dayColumns(
      { days: { '2025-03-30': 120000, '2025-04-02': 60000, '2025-03-01': 999999 }, doneOn: null },
      10,
      at,
    );
    expect(days.day.map((s) => new Date(s * 1000).getDate())).toEqual([
      20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 1, 2,
    ]);
    expect(days.minutes.filter((m) => m > 0)).toEqual([2, 1]);
    expect(days.goal.every((g) => g === 10)).toBe(true);
  });

  it('say the latest figures in the caption, or that there are none yet', () => {
    const days = { day: [1, 2], minutes: [12.5, 3.9], goal: [12, 12] };
    const runs = { at: [1, 2, 3], wpm: [20.4, 31.6, 28.5], acc: [90, 100, 96.6], target: [18, 18, 18] };
    expect(chartCaption(runs, days, 'month')).toBe(
      'Letzte Übung: 29 WPM bei 97 % Genauigkeit. 3 Übungen in den letzten 30 Tagen, bestes Tempo 32 WPM, Zieltempo 18 WPM. Heute 3 von 12 Minuten; Tagesziel an 1 von 2 Tagen erreicht.',
    );
    expect(chartCaption({ at: [], wpm: [], acc: [], target: [] }, days, 'all')).toMatch(
      /^Noch keine Übung insgesamt\. Heute/,
    );
  });
});
