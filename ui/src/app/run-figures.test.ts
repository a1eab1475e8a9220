import { describe, expect, it } from 'vitest';
import { initialTempo, makeRng, summarizeRun } from '../core';
import type { Lesson, StatsSet, Stroke, TempoMap } from '../core';
import { lessonLabel, liveFigures, practiseList, RunTotals } from './run-figures';

describe('figures and lists', () => {
  const run = (chars: number, errors: number, durationMs: number) => ({
    chars,
    errors,
    durationMs,
    accuracy: chars + errors > 0 ? chars / (chars + errors) : 1,
    wpm: durationMs > 0 ? (chars * 12000) / durationMs : 0,
  });

  it.each([
    { name: 'an empty run', summary: run(0, 0, 0), wpm: '0', acc: '100 %' },
    { name: 'a half in speed', summary: run(83, 0, 24_000), wpm: '42', acc: '100 %' },
    { name: 'a half in accuracy', summary: run(193, 7, 60_000), wpm: '39', acc: '97 %' },
    { name: 'values below a half', summary: run(96, 4, 30_000), wpm: '38', acc: '96 %' },
  ])('live figures of $name', ({ summary, wpm, acc }) => {
    expect(liveFigures(summary)).toEqual({ wpm, acc });
  });

  const tempo = (targetWpm: number) => ({ ...initialTempo(targetWpm) });
  const pairStats = (pairs: Record<string, [number, number]>): StatsSet => ({
    keys: {},
    fingers: {},
    bigrams: Object.fromEntries(
      Object.entries(pairs).map(([pair, [hits, errors]]) => [pair, { hits, errors, ewmaMs: 200, confusions: {} }]),
    ),
  });

  it.each<{ name: string; tempos: TempoMap; stats: StatsSet; expected: string }>([
    { name: 'nothing known yet', tempos: {}, stats: pairStats({}), expected: '–' },
    {
      name: 'three slowest characters, blank made visible',
      tempos: { a: tempo(30), ' ': tempo(10), e: tempo(20), n: tempo(40) },
      stats: pairStats({}),
      expected: '␣ · e · a',
    },
    {
      name: 'then the two weakest pairs with enough samples',
      tempos: { a: tempo(30) },
      stats: pairStats({ 'e ': [3, 3], en: [9, 1], er: [2, 1], in: [4, 2] }),
      expected: 'a · e␣ · in',
    },
  ])('practise list: $name', ({ tempos, stats, expected }) => {
    expect(practiseList(tempos, stats)).toBe(expected);
  });

  it.each([1, 2, 3, 4])('running totals match the summary of random strokes (seed %i)', (seed) => {
    const rng = makeRng(seed);
    const totals = new RunTotals();
    const strokes: Stroke[] = [];
    for (let i = 0; i < 300; i++) {
      const right = rng() < 0.9;
      // Fractional intervals, so that the order of the summation matters; a few without one.
      const dtMs = i === 0 || rng() < 0.02 ? null : rng() * 2000;
      const stroke: Stroke = { expected: 'a', typed: right ? 'a' : 's', dtMs, prev: null };
      strokes.push(stroke);
      totals.add(stroke);
      const summary = summarizeRun(strokes);
      expect([totals.chars, totals.errors, totals.durationMs, totals.accuracy, totals.wpm]).toEqual([
        summary.chars,
        summary.errors,
        summary.durationMs,
        summary.accuracy,
        summary.wpm,
      ]);
    }
    totals.reset();
    expect([totals.accuracy, totals.wpm]).toEqual([summarizeRun([]).accuracy, summarizeRun([]).wpm]);
  });

  it('labels a lesson with its number and new characters, a lesson after the plan with its name', () => {
    expect(lessonLabel({ index: 2, newChars: ['e', 'n'], chars: [] })).toBe('3: e n');
    expect(
      lessonLabel({ index: 12, newChars: ['1', '2'], chars: [], kind: 'digits', title: 'Ziffern' } as Lesson),
    ).toBe('13: Ziffern');
  });
});
