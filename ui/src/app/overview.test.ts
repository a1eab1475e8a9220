// The lesson overview's rules: which runs count for a lesson and how each lesson's cell reads.
import { describe, expect, it } from 'vitest';
import { fullPlan, layoutById } from '../core';
import { runEntry as run } from '../../e2e/history';
import { attributeRuns, layoutRuns, overviewCells, overviewRows } from './overview';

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
