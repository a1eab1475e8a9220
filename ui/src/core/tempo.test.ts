import { describe, expect, it } from 'vitest';
import { TrainerTuning, type Stroke } from './stats';
import {
  adjustTempo,
  initialTempo,
  msToWpm,
  overallTarget,
  slowestChars,
  targetForText,
  TempoTuning,
  updateTempos,
  type KeyTempo,
  type TempoMap,
} from './tempo';

function deepFreeze<T>(value: T): T {
  if (value && typeof value === 'object') {
    for (const v of Object.values(value)) deepFreeze(v);
    Object.freeze(value);
  }
  return value;
}

const t = (targetWpm: number, stableRuns = 0): KeyTempo => ({ targetWpm, stableRuns });

// Strokes for one character: `dts` are the intervals of correct strokes, `wrong` adds that many errors.
function strokes(char: string, dts: (number | null)[], wrong = 0): Stroke[] {
  const out: Stroke[] = dts.map((dtMs) => ({ expected: char, typed: char, dtMs, prev: null }));
  for (let i = 0; i < wrong; i++) out.push({ expected: char, typed: '#', dtMs: 100, prev: null });
  return out;
}

describe('msToWpm', () => {
  it.each([
    [200, 60],
    [12000, 1],
    [0, 0],
    [-40, 0],
  ])('%s ms per character is %s WPM', (ms, wpm) => {
    expect(msToWpm(ms)).toBe(wpm);
  });
});

describe('initialTempo and TempoTuning', () => {
  it('starts at 15 WPM unless told otherwise', () => {
    expect(initialTempo()).toEqual({ targetWpm: 15, stableRuns: 0 });
    expect(initialTempo(22.5)).toEqual({ targetWpm: 22.5, stableRuns: 0 });
    expect(TempoTuning.minSamples).toBe(3);
  });
});

describe('adjustTempo', () => {
  it('raises 15 to 15.9 on the third qualifying run in a row and restarts the count', () => {
    const seen: string[] = [];
    let tempo = initialTempo();
    for (let i = 0; i < 3; i++) {
      tempo = adjustTempo(tempo, 1, 20);
      seen.push(`${tempo.targetWpm.toFixed(2)}/${tempo.stableRuns}`);
    }
    expect(seen).toEqual(['15.00/1', '15.00/2', '15.90/0']);
  });

  it('restarts the count after an unsteady run without changing the target', () => {
    let tempo = adjustTempo(adjustTempo(initialTempo(), 1, 20), 1, 20);
    tempo = adjustTempo(tempo, 0.95, 40);
    expect(tempo).toEqual({ targetWpm: 15, stableRuns: 0 });
    tempo = adjustTempo(adjustTempo(tempo, 1, 20), 1, 20);
    expect(tempo).toEqual({ targetWpm: 15, stableRuns: 2 });
  });

  it.each([
    { name: 'inaccurate run lowers by 6 %', from: t(15, 2), acc: 0.9, wpm: 99, to: t(14.1, 0) },
    { name: 'lowering stops at 5', from: t(5.2, 1), acc: 0.5, wpm: 0, to: t(5, 0) },
    { name: 'raise stops at 200', from: t(195, 2), acc: 1, wpm: 300, to: t(200, 0) },
    { name: 'exactly 0.92 does not lower', from: t(15, 2), acc: 0.92, wpm: 99, to: t(15, 0) },
    { name: 'just below 0.92 lowers', from: t(15, 0), acc: 0.9199, wpm: 99, to: t(14.1, 0) },
    { name: 'exactly 0.97 at exactly the target qualifies', from: t(15, 1), acc: 0.97, wpm: 15, to: t(15, 2) },
    { name: 'just below 0.97 does not qualify', from: t(15, 2), acc: 0.9699, wpm: 99, to: t(15, 0) },
    { name: 'accurate but slower than the target resets', from: t(15, 2), acc: 1, wpm: 14.99, to: t(15, 0) },
    { name: 'compares with the unrounded target', from: t(15.9, 2), acc: 1, wpm: 15.89, to: t(15.9, 0) },
  ])('$name', ({ from, acc, wpm, to }) => {
    const got = adjustTempo(deepFreeze(from), acc, wpm);
    expect(got.stableRuns).toBe(to.stableRuns);
    expect(got.targetWpm).toBeCloseTo(to.targetWpm, 9);
  });

  it('follows the given tuning', () => {
    const eager = { ...TrainerTuning, stableRunsToRaise: 1, raiseFactor: 0.5 };
    expect(adjustTempo(t(10), 1, 10, eager)).toEqual(t(15, 0));
  });
});

describe('updateTempos', () => {
  it('adjusts characters typed often enough and keeps the others exactly as they were', () => {
    const before: TempoMap = deepFreeze({ a: t(15, 0), b: t(20, 2), c: t(30, 1) });
    const run = [...strokes('a', [null, 200, 200]), ...strokes('b', [100, 100]), ...strokes('c', [100, 100, 100], 1)];
    const after = updateTempos(before, deepFreeze(run));
    expect(after).toEqual({ a: t(15, 1), b: t(20, 2), c: t(28.2, 0) });
    expect(before).toEqual({ a: t(15, 0), b: t(20, 2), c: t(30, 1) });
  });

  it('reaches 15.9 on the third qualifying run', () => {
    let tempos: TempoMap = {};
    for (let i = 0; i < 3; i++) tempos = updateTempos(tempos, strokes('e', [null, 300, 300, 300]));
    expect(tempos.e.targetWpm).toBeCloseTo(15.9, 9);
    expect(tempos.e.stableRuns).toBe(0);
  });

  it('starts new characters at the given start and adds them at the end in order of first stroke', () => {
    const run = [...strokes('x', [100]), ...strokes('q', [100, 100, 100]), ...strokes('x', [100, 100])];
    const after = updateTempos({ a: t(15) }, run, 40);
    expect(Object.keys(after)).toEqual(['a', 'x', 'q']);
    expect(after.x).toEqual(t(40, 1));
    expect(after.q).toEqual(t(40, 1));
  });

  it.each([
    // Counting the long interval would make the mean 934 ms (12.9 WPM, below the target);
    // without it the mean is 400 ms (30 WPM).
    { name: 'intervals above the outlier limit are left out', run: strokes('a', [400, 2001, 400]), to: t(15, 1) },
    { name: 'an interval at the limit counts', run: strokes('a', [400, 2000, 400]), to: t(15, 0) },
    { name: 'untimed strokes give speed 0, which never qualifies', run: strokes('a', [null, 0, null]), to: t(15, 0) },
    { name: 'wrong strokes lower accuracy but add no interval', run: strokes('a', [100, 100, 100], 1), to: t(14.1, 0) },
  ])('$name', ({ run, to }) => {
    const after = updateTempos({ a: t(15, 0) }, run);
    expect(after.a.stableRuns).toBe(to.stableRuns);
    expect(after.a.targetWpm).toBeCloseTo(to.targetWpm, 9);
  });

  it('takes the sample threshold and tuning from its arguments', () => {
    const eager = { ...TrainerTuning, stableRunsToRaise: 1 };
    const after = updateTempos({}, strokes('a', [100, 100]), 10, eager, 2);
    expect(after.a.targetWpm).toBeCloseTo(10.6, 9);
    expect(after.a.stableRuns).toBe(0);
    expect(updateTempos({}, strokes('a', [100, 100]), 10, eager)).toEqual({});
  });
});

describe('targets over several characters', () => {
  const map: TempoMap = deepFreeze({ a: t(20), b: t(10), ' ': t(30) });

  it.each([
    { name: 'harmonic mean over occurrences', text: 'aab', fallback: undefined, expected: 15 },
    {
      name: 'the blank counts like a character',
      text: 'a b',
      fallback: undefined,
      expected: 3 / (1 / 20 + 1 / 30 + 1 / 10),
    },
    { name: 'unknown characters use the fallback', text: 'az', fallback: 20, expected: 20 },
    { name: 'unknown characters default to 15', text: 'zz', fallback: undefined, expected: 15 },
    { name: 'empty text gives the fallback', text: '', fallback: 12, expected: 12 },
  ])('targetForText: $name', ({ text, fallback, expected }) => {
    expect(targetForText(map, text, fallback)).toBeCloseTo(expected, 9);
  });

  it.each<{ map: TempoMap; expected: number }>([
    { map: {}, expected: 15 },
    { map: { a: t(10), b: t(30) }, expected: 15 },
    { map: { a: t(42, 2) }, expected: 42 },
  ])('overallTarget of $map is $expected', ({ map: m, expected }) => {
    expect(overallTarget(m)).toBeCloseTo(expected, 9);
  });

  it.each([
    { count: 2, expected: ['e', 'c'] },
    { count: undefined, expected: ['e', 'c', 'b', 'd', 'a'] },
    { count: 10, expected: ['e', 'c', 'b', 'd', 'a', 'f'] },
  ])('slowestChars($count) orders by target and keeps map order on ties', ({ count, expected }) => {
    const tempos: TempoMap = { a: t(30), b: t(20), c: t(10), d: t(20), e: t(5), f: t(31) };
    expect(slowestChars(tempos, count)).toEqual(expected);
  });
});
