// The rules behind the progress views: lesson overview, chart columns and caption, heat map.
import { describe, expect, it } from 'vitest';
import { fullPlan, layoutById, type StatMap } from '../core';
import type { HistoryEntry } from './db';
import { chartCaption, dayColumns, runColumns, DAY_MS } from './history-chart';
import { errorLevel, fingerRates, keyHeat, tempoLevel, weakestKeys } from './heatmap';
import { attributeRuns, layoutRuns, overviewCells, overviewRows } from './overview';

const run = (lessonIndex: number, wpm: number, accuracy: number, at: number, layoutId = 'qwertz-de'): HistoryEntry => ({
  chars: 120,
  errors: Math.round(120 * (1 - accuracy)),
  durationMs: 30000,
  accuracy,
  wpm,
  at,
  layoutId,
  lessonIndex,
});

describe('lesson overview', () => {
  it('keeps the layout’s well-formed entries, oldest first', () => {
    const history = [
      run(0, 20, 1, 30),
      'kaputt',
      null,
      run(0, 21, 1, 10),
      run(0, 22, 1, 20, 'qwerty-us'),
      { ...run(1, 5, 1, 5), wpm: 'x' },
    ];
    expect(layoutRuns(history, 'qwertz-de').map((r) => r.at)).toEqual([10, 30]);
  });

  it.each([
    // lesson indices as stored, accuracies → the lesson each run was typed in, advanced or not
    { stored: [0, 0, 1, 1], acc: [1, 1, 1, 1], lessons: [0, 0, 0, 1], advanced: [false, false, true, false] },
    // A rise with a failing accuracy is a lesson chosen by hand.
    { stored: [0, 1], acc: [1, 0.9], lessons: [0, 1], advanced: [false, false] },
    // A jump of more than one, or back down, is always a choice by hand.
    { stored: [0, 3, 2], acc: [1, 1, 1], lessons: [0, 3, 2], advanced: [false, false, false] },
    // The first run has nothing before it.
    { stored: [4], acc: [1], lessons: [4], advanced: [false] },
  ])('attributes stored indices $stored to lessons $lessons', ({ stored, acc, lessons, advanced }) => {
    const runs = stored.map((index, i) => run(index, 20, acc[i], i));
    const result = attributeRuns(runs);
    expect(result.map((r) => r.lesson)).toEqual(lessons);
    expect(result.map((r) => r.advanced)).toEqual(advanced);
  });

  it('counts runs and best speed per lesson, and marks passed and current lessons', () => {
    const plan = fullPlan(layoutById('qwertz-de'), 'de');
    const runs = [run(0, 18, 1, 1), run(0, 24.6, 0.9, 2), run(1, 22, 0.97, 3), run(1, 19, 1, 4), run(40, 50, 1, 5)];
    const rows = overviewRows(plan, runs, 1);
    expect(rows).toHaveLength(plan.length);
    expect(rows.slice(0, 3).map((r) => [r.label, ...Object.values(overviewCells(r))])).toEqual([
      ['1: a s d f g h j k l ö', 'bestanden', '25 WPM', '3'],
      ['2: e n', 'aktuell', '19 WPM', '1'],
      ['3: i r', 'noch nicht', '–', '0'],
    ]);
    expect(rows[rows.length - 1].label).toBe('15: Texte');
  });
});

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

describe('heat map', () => {
  const de = layoutById('qwertz-de');
  const stat = (hits: number, errors: number, ewmaMs: number | null = 240) => ({
    hits,
    errors,
    ewmaMs,
    confusions: {},
  });

  it.each([
    [0, 0],
    [0.0199, 0],
    [0.02, 1],
    [0.05, 2],
    [0.1, 3],
    [0.1999, 3],
    [0.2, 4],
    [1, 4],
  ])('puts an error rate of %f into step %i', (rate, level) => {
    expect(errorLevel(rate)).toBe(level);
  });

  it.each([
    [80, 0],
    [50, 0],
    [49.9, 1],
    [35, 1],
    [25, 2],
    [15, 3],
    [14.9, 4],
  ])('puts %f WPM into step %i', (wpm, level) => {
    expect(tempoLevel(wpm)).toBe(level);
  });

  it('takes a key’s characters together and leaves keys with few strokes out', () => {
    // "q", "Q" and "@" share a key; "e" has 4 strokes only; "w" has no timed hits.
    const keys: StatMap = {
      q: stat(30, 10, 400),
      Q: stat(10, 0, 800),
      '@': stat(0, 5, null),
      e: stat(3, 1),
      w: stat(0, 6, null),
    };
    const errors = keyHeat(de, keys, 'errors');
    expect(errors.get('KeyQ')).toMatchObject({ level: 4, strokes: 55, title: 'q: 27 % Fehler (55 Anschläge)' });
    expect(errors.get('KeyE')).toMatchObject({ level: null, title: 'e: zu wenig Anschläge (4 Anschläge)' });
    expect(errors.get('KeyW')!.level).toBe(4);
    const tempo = keyHeat(de, keys, 'tempo');
    // Weighted by hits: (30 × 400 + 10 × 800) / 40 = 500 ms, 24 WPM.
    expect(tempo.get('KeyQ')).toMatchObject({ level: 3, value: 24 });
    expect(tempo.get('KeyW')!.level).toBeNull();
    expect(weakestKeys(errors, de, 'errors')).toEqual(['w', 'q']);
    expect(weakestKeys(tempo, de, 'tempo')).toEqual(['q']);
  });

  it('gives each finger with strokes its error rate, in hand order', () => {
    expect(fingerRates({ R5: stat(90, 10), L5: stat(50, 0), R1: stat(0, 0) })).toEqual([
      { finger: 'L5', name: 'linker kleiner Finger', rate: 0, strokes: 50 },
      { finger: 'R5', name: 'rechter kleiner Finger', rate: 0.1, strokes: 100 },
    ]);
  });
});
