import { describe, expect, it } from 'vitest';
import { makeRng } from './random';
import { layoutById, type FingerId } from './layouts';
import {
  accuracyOf,
  addStroke,
  emptyKeyStat,
  emptyStats,
  fingerStatsFromKeys,
  makeStroke,
  recordStroke,
  rekeyStroke,
  summarizeRun,
  TrainerTuning,
  weakest,
  type KeyStat,
  type StatMap,
  type StatsSet,
  type Stroke,
} from './stats';

const de = layoutById('qwertz-de');

function deepFreeze<T>(value: T): T {
  if (value && typeof value === 'object') {
    for (const v of Object.values(value)) deepFreeze(v);
    Object.freeze(value);
  }
  return value;
}

function stroke(expected: string, typed: string, dtMs: number | null = 150, prev: string | null = null): Stroke {
  return makeStroke(expected, typed, dtMs, prev, de);
}

function stat(hits: number, errors: number, ewmaMs: number | null = null): KeyStat {
  return { hits, errors, ewmaMs, confusions: {} };
}

describe('TrainerTuning', () => {
  it('holds the fixed constants and cannot be changed', () => {
    expect(TrainerTuning).toEqual({
      outlierMs: 2000,
      ewmaAlpha: 0.3,
      raiseAccuracy: 0.97,
      lowerAccuracy: 0.92,
      stableRunsToRaise: 3,
      raiseFactor: 0.06,
      lowerFactor: 0.06,
      startWpm: 15,
      minWpm: 5,
      maxWpm: 200,
      passAccuracy: 0.95,
      lettersPerLesson: 2,
      exerciseLength: 120,
    });
    expect(Object.isFrozen(TrainerTuning)).toBe(true);
  });
});

describe('makeStroke and rekeyStroke', () => {
  it('takes the finger of the expected character from the layout, or leaves it absent', () => {
    expect(makeStroke('z', 'y', 120, 'a', de)).toEqual({
      expected: 'z',
      typed: 'y',
      dtMs: 120,
      prev: 'a',
      finger: 'R2',
    });
    expect('finger' in makeStroke('é', 'é', null, null, de)).toBe(false);
  });

  it.each([
    { name: 'correct stroke stays correct', s: stroke('n', 'n'), key: 'en', expected: 'en', typed: 'en' },
    { name: 'wrong stroke keeps its typed character', s: stroke('n', 'm'), key: 'R2', expected: 'R2', typed: 'm' },
  ])('$name', ({ s, key, expected, typed }) => {
    expect(rekeyStroke(s, key)).toMatchObject({ expected, typed, dtMs: s.dtMs, prev: s.prev });
  });
});

describe('recordStroke', () => {
  it.each([
    { name: 'first timed sample is taken as is, then smoothed', dts: [200, 100], ewma: 170 },
    { name: 'interval at the outlier limit is timed', dts: [2000], ewma: 2000 },
    { name: 'interval above the limit is not timed', dts: [200, 2001], ewma: 200 },
    { name: 'zero interval is not timed', dts: [0], ewma: null },
    { name: 'first stroke without interval is not timed', dts: [null], ewma: null },
    { name: 'negative interval is not timed', dts: [-5, 300], ewma: 300 },
  ])('$name', ({ dts, ewma }) => {
    let map: StatMap = {};
    for (const dt of dts) map = recordStroke(map, stroke('a', 'a', dt));
    expect(map.a.hits).toBe(dts.length);
    expect(map.a.errors).toBe(0);
    if (ewma === null) expect(map.a.ewmaMs).toBeNull();
    else expect(map.a.ewmaMs).toBeCloseTo(ewma, 9);
  });

  it('uses the given smoothing weight', () => {
    let map = recordStroke({}, stroke('a', 'a', 200), 0.5);
    map = recordStroke(map, stroke('a', 'a', 100), 0.5);
    expect(map.a.ewmaMs).toBeCloseTo(150, 9);
  });

  it('counts a wrong stroke as an error and a confusion without touching the timing', () => {
    let map = recordStroke({}, stroke('a', 'a', 200));
    map = recordStroke(map, stroke('a', 'x', 50));
    map = recordStroke(map, stroke('a', 'x', 50));
    map = recordStroke(map, stroke('a', 's', 50));
    expect(map.a).toEqual({ hits: 1, errors: 3, ewmaMs: 200, confusions: { x: 2, s: 1 } });
  });

  it('keeps existing keys in place, adds new ones at the end and integer-like keys first', () => {
    let map: StatMap = {};
    for (const c of ['b', 'a', '7', 'b', '3', 'c']) map = recordStroke(map, stroke(c, c));
    expect(Object.keys(map)).toEqual(['3', '7', 'b', 'a', 'c']);
  });

  // Large maps are copied by another path than small ones; both must keep the order and the odd keys.
  it.each([
    { name: 'small map', size: 10 },
    { name: 'large map', size: 400 },
  ])('copies a $name in enumeration order, with odd keys as own entries', ({ size }) => {
    const entries: [string, KeyStat][] = [
      ['__proto__', stat(1, 0)],
      ['b9', stat(1, 0)],
      ['12', stat(1, 0)],
    ];
    for (let i = 0; i < size; i++) entries.push([`k${i}`, stat(1, 0)]);
    entries.push(['3', stat(1, 0)], ['constructor', stat(1, 0)]);
    const map: StatMap = {};
    for (const [key, value] of entries)
      Object.defineProperty(map, key, { value, writable: true, enumerable: true, configurable: true });
    deepFreeze(map);
    const before = Object.keys(map);
    expect(before.slice(0, 4)).toEqual(['3', '12', '__proto__', 'b9']);

    let next = recordStroke(map, rekeyStroke(stroke('a', 'x'), '__proto__'));
    next = recordStroke(next, rekeyStroke(stroke('a', 'a'), '7'));
    next = recordStroke(next, rekeyStroke(stroke('a', 'a'), 'zz'));
    next = recordStroke(next, rekeyStroke(stroke('a', 'a'), 'k0'));

    expect(Object.keys(next)).toEqual(['3', '7', '12', ...before.slice(2), 'zz']);
    expect(Object.getPrototypeOf(next)).toBe(Object.prototype);
    expect(Object.getOwnPropertyDescriptor(next, '__proto__')?.value).toEqual({
      hits: 1,
      errors: 1,
      ewmaMs: null,
      confusions: { x: 1 },
    });
    expect(next.k0.hits).toBe(2);
    expect(next.constructor).toBe(map.constructor);
    expect(Object.keys(map)).toEqual(before);
  });

  it('files odd keys as own entries rather than finding inherited members', () => {
    const map = recordStroke({}, rekeyStroke(stroke('a', 'x'), 'constructor'));
    expect(map.constructor).toEqual({ hits: 0, errors: 1, ewmaMs: null, confusions: { x: 1 } });
  });
});

describe('addStroke', () => {
  it('counts a wrong stroke in the character, the pair and the finger', () => {
    const stats = addStroke(emptyStats(), stroke('a', 'x', 300, 'h'));
    const wrong = { hits: 0, errors: 1, ewmaMs: null, confusions: { x: 1 } };
    expect(stats).toEqual({ keys: { a: wrong }, bigrams: { ha: wrong }, fingers: { L5: wrong } });
  });

  it('times a correct stroke alike in all three maps', () => {
    const stats = addStroke(emptyStats(), stroke('d', 'd', 250, ' '));
    const hit = { hits: 1, errors: 0, ewmaMs: 250, confusions: {} };
    expect(stats).toEqual({ keys: { d: hit }, bigrams: { ' d': hit }, fingers: { L3: hit } });
  });

  it.each([
    { name: 'no previous character', s: stroke('a', 'a', 100, null), pairs: {}, fingers: ['L5'] },
    { name: 'empty previous character', s: stroke('a', 'a', 100, ''), pairs: {}, fingers: ['L5'] },
    { name: 'character on no key', s: stroke('é', 'e', 100, 'f'), pairs: { fé: 1 }, fingers: [] },
  ])('leaves a map unchanged for $name', ({ s, pairs, fingers }) => {
    const before = emptyStats();
    const after = addStroke(before, s);
    expect(Object.keys(after.keys)).toEqual([s.expected]);
    expect(Object.fromEntries(Object.entries(after.bigrams).map(([k, v]) => [k, v.hits + v.errors]))).toEqual(pairs);
    expect(Object.keys(after.fingers)).toEqual(fingers);
    if (fingers.length === 0) expect(after.fingers).toBe(before.fingers);
    if (Object.keys(pairs).length === 0) expect(after.bigrams).toBe(before.bigrams);
  });

  it('leaves its arguments, their entries and confusion maps untouched', () => {
    let stats = emptyStats();
    for (const s of [stroke('a', 'x', 100, 'h'), stroke('a', 'a', 200, 'h'), stroke('h', 'h', 150, ' ')]) {
      stats = addStroke(stats, s);
    }
    const snapshot = structuredClone(stats);
    deepFreeze(stats);
    const next = addStroke(stats, deepFreeze(stroke('a', 'x', 90, 'h')));
    expect(stats).toEqual(snapshot);
    expect(next.keys.a).toEqual({ hits: 1, errors: 2, ewmaMs: 200, confusions: { x: 2 } });
    expect(next.keys.a.confusions).not.toBe(stats.keys.a.confusions);
    expect(next.keys.h).toBe(stats.keys.h);
  });
});

describe('accuracyOf', () => {
  it.each([
    { name: 'missing entry', s: undefined, expected: 1 },
    { name: 'entry without strokes', s: emptyKeyStat(), expected: 1 },
    { name: 'three of four correct', s: stat(3, 1), expected: 0.75 },
    { name: 'only errors', s: stat(0, 2), expected: 0 },
  ])('$name gives $expected', ({ s, expected }) => {
    expect(accuracyOf(s)).toBe(expected);
  });
});

describe('summarizeRun', () => {
  it('summarises no strokes as a perfect empty run', () => {
    expect(summarizeRun([])).toEqual({ chars: 0, errors: 0, durationMs: 0, accuracy: 1, wpm: 0 });
  });

  it('counts only correct characters toward the speed but all intervals toward the time', () => {
    const strokes = [stroke('a', 'a', null)];
    for (let i = 0; i < 8; i++) strokes.push(stroke('a', 'a', 600));
    strokes.push(stroke('s', 'd', 1200));
    const summary = summarizeRun(deepFreeze(strokes));
    expect(summary).toMatchObject({ chars: 9, errors: 1, durationMs: 6000, accuracy: 0.9 });
    expect(summary.wpm).toBeCloseTo(18, 9);
  });

  it('includes pauses above the outlier limit in the duration', () => {
    expect(summarizeRun([stroke('a', 'a', null), stroke('a', 'a', 5000), stroke('a', 'a', 1000)])).toMatchObject({
      durationMs: 6000,
      wpm: 6,
    });
  });
});

describe('weakest', () => {
  const map: StatMap = deepFreeze({
    '5': stat(9, 1, 100), // 0.9
    a: stat(8, 2, 150), // 0.8, slower
    b: stat(8, 2, 300), // 0.8, slowest
    c: stat(4, 0, 900), // too few strokes
    d: stat(4, 1, null), // 0.8, no timing: counts as 0 ms
    e: stat(10, 0, 500), // 1.0
    f: stat(8, 2, 150), // ties with a
  });

  it.each([
    {
      name: 'orders by accuracy, then slower first, then map order',
      count: 5,
      min: 5,
      expected: ['b', 'a', 'f', 'd', '5'],
    },
    {
      name: 'defaults to five keys and five strokes',
      count: undefined,
      min: undefined,
      expected: ['b', 'a', 'f', 'd', '5'],
    },
    { name: 'stops at count', count: 2, min: 5, expected: ['b', 'a'] },
    { name: 'returns fewer when fewer qualify', count: 6, min: 10, expected: ['b', 'a', 'f', '5', 'e'] },
    { name: 'lowers the threshold on request', count: 3, min: 4, expected: ['b', 'a', 'f'] },
    { name: 'nothing qualifies', count: 5, min: 11, expected: [] },
  ])('$name', ({ count, min, expected }) => {
    expect(weakest(map, count, min)).toEqual(expected);
  });

  it('lets a slow entry with full accuracy rank by its time', () => {
    expect(weakest({ x: stat(10, 0, 100), y: stat(10, 0, 400) }, 2, 5)).toEqual(['y', 'x']);
  });
});

describe('fingerStatsFromKeys', () => {
  it('merges the characters of a finger with hits-weighted timing and leaves unknown characters out', () => {
    const keys: StatMap = deepFreeze({
      f: { hits: 10, errors: 1, ewmaMs: 200, confusions: { g: 1 } },
      é: stat(5, 5, 999),
      g: stat(30, 2, 300),
      a: stat(3, 0, null),
    });
    expect(fingerStatsFromKeys(keys, de)).toEqual({
      L2: { hits: 40, errors: 3, ewmaMs: 275, confusions: {} },
      L5: { hits: 3, errors: 0, ewmaMs: null, confusions: {} },
    });
  });

  it.each([
    {
      name: 'untimed first character takes the other timing',
      keys: { a: stat(3, 0, null), q: stat(1, 0, 400) },
      ewma: 400,
    },
    {
      name: 'untimed later character keeps the running timing',
      keys: { q: stat(1, 0, 400), a: stat(3, 0, null) },
      ewma: 400,
    },
    { name: 'timings without hits do not divide by zero', keys: { a: stat(0, 2, 100), q: stat(0, 1, 300) }, ewma: 0 },
  ])('$name', ({ keys, ewma }) => {
    expect(fingerStatsFromKeys(keys, de).L5.ewmaMs).toBe(ewma);
  });
});

describe('addStroke over long stroke sequences', () => {
  const alphabet = ['a', 'b', 'e', 'ß', ' ', '7', '12', '0', '__proto__', 'constructor', 'toString'];
  const fingerIds = ['L2', 'L5', 'R1', 'hasOwnProperty'];

  // Odd keys on purpose: integer-like ones enumerate first, the others must stay ordinary own entries.
  function randomStrokes(seed: number, count: number): Stroke[] {
    const rng = makeRng(seed);
    const pick = <T>(list: readonly T[]): T => list[Math.floor(rng() * list.length)];
    const strokes: Stroke[] = [];
    for (let i = 0; i < count; i++) {
      const expected = pick(alphabet);
      const roll = rng();
      const s: Stroke = {
        expected,
        typed: rng() < 0.15 ? pick(alphabet) : expected,
        dtMs: roll < 0.1 ? null : Math.floor(rng() * 2500),
        prev: roll < 0.15 ? null : roll < 0.2 ? '' : pick(alphabet),
      };
      if (rng() < 0.8) s.finger = pick(fingerIds) as FingerId;
      strokes.push(s);
    }
    return strokes;
  }

  // The copying update, one map at a time.
  function referenceStep({ keys, bigrams, fingers }: StatsSet, s: Stroke): StatsSet {
    return {
      keys: recordStroke(keys, s),
      bigrams: s.prev ? recordStroke(bigrams, rekeyStroke(s, s.prev + s.expected)) : bigrams,
      fingers: s.finger ? recordStroke(fingers, rekeyStroke(s, s.finger)) : fingers,
    };
  }
  const reference = (list: readonly Stroke[]): StatsSet => list.reduce(referenceStep, emptyStats());

  // Entries compare in order; the prototype and own-ness of odd keys are part of the result.
  function expectSame(actual: StatsSet, expected: StatsSet): void {
    for (const name of ['keys', 'bigrams', 'fingers'] as const) {
      const map = actual[name];
      expect(Object.getPrototypeOf(map)).toBe(Object.prototype);
      expect(Object.entries(map)).toEqual(Object.entries(expected[name]));
    }
  }

  const strokes = randomStrokes(11, 700);

  it.each([
    { name: 'read after every stroke', readEvery: 1, freeze: false },
    { name: 'read every seventh stroke', readEvery: 7, freeze: false },
    { name: 'read and frozen every 50 strokes', readEvery: 50, freeze: true },
    { name: 'read only at the end', readEvery: Infinity, freeze: false },
  ])('gives the maps the copying update gives, $name', ({ readEvery, freeze }) => {
    let stats = emptyStats();
    let expected = emptyStats();
    for (let i = 1; i <= strokes.length; i++) {
      stats = addStroke(stats, strokes[i - 1]);
      expected = referenceStep(expected, strokes[i - 1]);
      if (i % readEvery === 0) {
        expectSame(stats, expected);
        if (freeze) deepFreeze(stats);
      }
    }
    expectSame(stats, reference(strokes));
    expect(stats.bigrams).toBe(stats.bigrams);
  });

  it('keeps every earlier set as it was, and sets branched from one apart', () => {
    let stats = emptyStats();
    const kept: StatsSet[] = [];
    for (const s of strokes.slice(0, 300)) {
      stats = addStroke(stats, s);
      kept.push(stats);
    }
    // Two branches from an unread set in the middle of a chain, each continued long past it.
    const [left, right] = [randomStrokes(12, 250), randomStrokes(13, 250)];
    let a = kept[149];
    let b = kept[149];
    for (let i = 0; i < 250; i++) {
      a = addStroke(a, left[i]);
      b = addStroke(b, right[i]);
    }
    for (const s of strokes.slice(300)) stats = addStroke(stats, s);

    expectSame(a, reference([...strokes.slice(0, 150), ...left]));
    expectSame(b, reference([...strokes.slice(0, 150), ...right]));
    expectSame(stats, reference(strokes));
    for (const i of [0, 63, 149, 200, 299]) expectSame(kept[i], reference(strokes.slice(0, i + 1)));
  });

  it('reads as plain data through clones, JSON, spreading and storage-style copies', () => {
    let stats = emptyStats();
    for (const s of strokes.slice(0, 400)) stats = addStroke(stats, s);
    const expected = reference(strokes.slice(0, 400));

    expect(Object.keys(stats)).toEqual(['keys', 'bigrams', 'fingers']);
    const copies = {
      clone: structuredClone(stats),
      json: JSON.parse(JSON.stringify(stats)) as StatsSet,
      spread: { ...stats },
    };
    for (const copy of Object.values(copies)) {
      expect(Object.getPrototypeOf(copy)).toBe(Object.prototype);
      expect(Object.getOwnPropertyDescriptor(copy, 'keys')).toHaveProperty('value');
      expect(Object.getOwnPropertySymbols(copy)).toEqual([]);
      expectSame(copy, expected);
    }
    expect(stats).toEqual(copies.clone);

    // A set that came back from storage is plain and carries on where the lazy one left off.
    let restored = copies.clone;
    let lazy = stats;
    for (const s of strokes.slice(400)) {
      restored = addStroke(restored, s);
      lazy = addStroke(lazy, s);
    }
    expectSame(restored, reference(strokes));
    expectSame(lazy, reference(strokes));
    expectSame(copies.clone, expected);
  });
});
