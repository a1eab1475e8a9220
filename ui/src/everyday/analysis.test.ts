import { describe, expect, it } from 'vitest';
import {
  addStroke,
  charForKeyEvent,
  emptyStats,
  keyForChar,
  LAYOUTS,
  layoutById,
  makeRng,
  makeStroke,
  type KeyStat,
  type StatsSet,
  type Stroke,
} from '../core';
import {
  analyseEvent,
  applyStrokes,
  charOfKeyEvent,
  focusChars,
  INITIAL_STATE,
  summarize,
  timeDiff,
  tipFor,
  type AlltagKeyEvent,
  type AnalyzerState,
} from './analysis';

const de = layoutById('qwertz-de');
const WRAP = 2 ** 32;

/**
 * Events from a compact rendering, tokens joined by " · ": a character typed on the German layout
 * and its time ("a 0", "A 10"), "⌫ 600" for a backspace, "break 900", "⏎ 900" for Enter,
 * "␣⇧ 900" for Shift with the space bar.
 */
function events(rendering: string): AlltagKeyEvent[] {
  return rendering.split(' · ').map((token) => {
    const cut = token.lastIndexOf(' ');
    const [name, t] = [token.slice(0, cut), Number(token.slice(cut + 1))];
    if (name === '⌫') return { kind: 'backspace', t };
    if (name === 'break') return { kind: 'break', t };
    if (name === '⏎') return { kind: 'key', code: 'Enter', shift: false, altgr: false, caps: false, t };
    if (name === '␣⇧') return { kind: 'key', code: 'Space', shift: true, altgr: false, caps: false, t };
    const location = keyForChar(name, de);
    if (!location) throw new Error(`not on the layout: ${name}`);
    return {
      kind: 'key',
      code: location.code,
      shift: location.level === 'shift',
      altgr: location.level === 'altgr',
      caps: false,
      t,
    };
  });
}

/** "hit b 300 ab": expected, typed when wrong, timing sample, pair. */
function renderStroke(stroke: Stroke): string {
  const parts = [stroke.typed === stroke.expected ? 'hit' : 'err', stroke.expected];
  if (stroke.typed !== stroke.expected) parts.push(stroke.typed);
  if (stroke.dtMs !== null) parts.push(String(stroke.dtMs));
  if (stroke.prev !== null) parts.push(stroke.prev + stroke.expected);
  return parts.join(' ');
}

function run(rendering: string, state: AnalyzerState = INITIAL_STATE): { strokes: string; state: AnalyzerState } {
  const out: string[] = [];
  for (const event of events(rendering)) {
    const result = analyseEvent(state, event, de);
    state = result.state;
    if (result.stroke) out.push(renderStroke(result.stroke));
  }
  return { strokes: out.join(', '), state };
}

describe('timeDiff', () => {
  it.each([
    { name: 'plain gap', later: 500, earlier: 200, expected: 300 },
    { name: 'across the wrap-around', later: 200, earlier: WRAP - 296, expected: 496 },
    { name: 'an earlier time fails every window', later: 100, earlier: 200, expected: WRAP - 100 },
    { name: 'equal times', later: WRAP - 1, earlier: WRAP - 1, expected: 0 },
  ])('$name', ({ later, earlier, expected }) => {
    expect(timeDiff(later, earlier)).toBe(expected);
  });
});

describe('analyseEvent over event streams', () => {
  it.each([
    {
      name: 'a key counts once the next event shows it stayed',
      input: 'a 0 · b 300 · break 400',
      expected: 'hit a, hit b 300 ab',
    },
    {
      name: 'a replaced keystroke: error on the replacing character, then a hit without timing',
      input: 'a 0 · x 200 · ⌫ 600 · b 1100 · break 1200',
      expected: 'hit a, err b x ab, hit b ab',
    },
    {
      name: 'backspace at exactly 1500 ms takes the keystroke back',
      input: 'a 0 · x 100 · ⌫ 1600 · b 1700 · break 1800',
      expected: 'hit a, err b x ab, hit b ab',
    },
    {
      name: 'backspace at 1501 ms drops the keystroke and resets',
      input: 'a 0 · x 100 · ⌫ 1601 · b 1700 · break 1800',
      expected: 'hit a, hit b',
    },
    {
      name: 'replacement at exactly 2000 ms gives the error',
      input: 'a 0 · x 100 · ⌫ 200 · b 2200 · break 2300',
      expected: 'hit a, err b x ab, hit b ab',
    },
    {
      name: 'replacement at 2001 ms gives no error and no pair',
      input: 'a 0 · x 100 · ⌫ 200 · b 2201 · break 2300',
      expected: 'hit a, hit b',
    },
    {
      name: 'two backspaces drop the deleted character for good',
      input: 'a 0 · x 100 · ⌫ 200 · ⌫ 300 · b 400 · break 500',
      expected: 'hit a, hit b',
    },
    {
      name: 'retyping the deleted character gives no error',
      input: 'a 0 · e 100 · ⌫ 200 · e 300 · break 400',
      expected: 'hit a, hit e ae',
    },
    {
      name: 'a deletion without a following key gives nothing',
      input: 'a 0 · x 100 · ⌫ 200 · break 300 · b 400 · break 500',
      expected: 'hit a, hit b',
    },
    {
      name: 'backspace across the wrap-around of the clock',
      input: `a ${WRAP - 500} · x ${WRAP - 296} · ⌫ 200 · b 300 · break 400`,
      expected: 'hit a, err b x ab, hit b ab',
    },
    {
      name: 'backspace out of order resets',
      input: 'a 0 · x 1000 · ⌫ 900 · b 1100 · break 1200',
      expected: 'hit a, hit b',
    },
    {
      name: 'Enter commits like a break',
      input: 'a 0 · b 300 · ⏎ 400 · c 500 · break 600',
      expected: 'hit a, hit b 300 ab, hit c',
    },
    {
      name: 'Shift with the space bar commits like a break',
      input: 'a 0 · b 300 · ␣⇧ 400 · c 500 · break 600',
      expected: 'hit a, hit b 300 ab, hit c',
    },
    {
      name: 'a gap over 2000 ms gives no timing and no pair',
      input: 'a 0 · b 2001 · c 2100 · break 2200',
      expected: 'hit a, hit b, hit c 99 bc',
    },
    {
      name: 'a gap of exactly 2000 ms is still timed',
      input: 'a 0 · b 2000 · break 2100',
      expected: 'hit a, hit b 2000 ab',
    },
    {
      name: 'a key out of order gives no timing and no pair',
      input: 'a 1000 · b 900 · break 1100',
      expected: 'hit a, hit b',
    },
    {
      name: 'the pair skips a deleted keystroke that was not replaced in time',
      input: 'a 0 · x 100 · ⌫ 200 · b 2300 · c 2400 · break 2500',
      expected: 'hit a, hit b, hit c 100 bc',
    },
    {
      name: 'a backspace without an open keystroke resets the pair',
      input: 'a 0 · break 100 · ⌫ 200 · b 300 · break 400',
      expected: 'hit a, hit b',
    },
    { name: 'upper case through Shift', input: 'a 0 · S 250 · break 300', expected: 'hit a, hit S 250 aS' },
  ])('$name: $input', ({ input, expected }) => {
    expect(run(input).strokes).toBe(expected);
  });

  it('carries the confusion and finger of a replacement into all three maps', () => {
    let stats = emptyStats();
    let state = INITIAL_STATE;
    for (const event of events('a 0 · x 200 · ⌫ 600 · b 1100 · break 1200')) {
      const result = analyseEvent(state, event, de);
      state = result.state;
      stats = applyStrokes(stats, result.stroke ? [result.stroke] : []);
    }
    expect(stats.keys.b).toEqual({ hits: 1, errors: 1, ewmaMs: null, confusions: { x: 1 } });
    expect(stats.bigrams.ab).toEqual({ hits: 1, errors: 1, ewmaMs: null, confusions: { x: 1 } });
    expect(stats.fingers.L2).toEqual({ hits: 1, errors: 1, ewmaMs: null, confusions: { x: 1 } });
    expect(stats.keys.x).toBeUndefined();
    expect(state).toEqual(INITIAL_STATE);
  });

  it('never modifies the state it is given', () => {
    const state = run('a 0 · b 100').state;
    const frozen = JSON.parse(JSON.stringify(state));
    analyseEvent(state, { kind: 'backspace', t: 150 }, de);
    analyseEvent(state, { kind: 'break', t: 150 }, de);
    expect(state).toEqual(frozen);
  });
});

describe('charOfKeyEvent', () => {
  const key = (code: string, shift = false, altgr = false, caps = false): AlltagKeyEvent => ({
    kind: 'key',
    code,
    shift,
    altgr,
    caps,
    t: 0,
  });
  it.each([
    { name: 'Caps Lock turns a letter to upper case', event: key('KeyA', false, false, true), expected: 'A' },
    { name: 'Caps Lock with Shift gives lower case', event: key('KeyA', true, false, true), expected: 'a' },
    { name: 'Caps Lock with an umlaut key', event: key('Semicolon', false, false, true), expected: 'Ö' },
    { name: 'Caps Lock leaves digits alone', event: key('Digit1', false, false, true), expected: '1' },
    {
      name: 'Caps Lock leaves ß alone (its Shift level is no letter)',
      event: key('Minus', false, false, true),
      expected: 'ß',
    },
    { name: 'Caps Lock with Shift on a non-letter key', event: key('Minus', true, false, true), expected: '?' },
    { name: 'Caps Lock does not reach the AltGr level', event: key('KeyQ', false, true, true), expected: '@' },
    { name: 'AltGr ignores Shift', event: key('KeyE', true, true), expected: '€' },
    { name: 'a missing AltGr level', event: key('KeyA', false, true), expected: null },
    { name: 'a key the layout lacks', event: key('Tab'), expected: null },
    { name: 'a key event without a code', event: { kind: 'key', t: 0 }, expected: null },
    { name: 'an unknown kind is taken as a key', event: { ...key('KeyB'), kind: 'taste' }, expected: 'b' },
  ])('$name', ({ event, expected }) => {
    expect(charOfKeyEvent(event, de)).toBe(expected);
  });

  it.each(LAYOUTS.map((layout) => [layout.id, layout] as const))(
    "agrees with the trainer's own key mapping and fingers on %s",
    (_, layout) => {
      for (const { code } of layout.keys) {
        for (const [shift, altgr] of [
          [false, false],
          [true, false],
          [false, true],
          [true, true],
        ]) {
          const char = charOfKeyEvent(key(code, shift, altgr), layout);
          expect(char).toBe(charForKeyEvent({ code, key: '', shiftKey: shift, altGraph: altgr }, layout, 'physical'));
          if (char === null) continue;
          // The finger rides on the stroke that settles the keystroke.
          const { stroke } = analyseEvent(
            analyseEvent(INITIAL_STATE, key(code, shift, altgr), layout).state,
            { kind: 'break', t: 1 },
            layout,
          );
          expect(stroke).toEqual(makeStroke(char, char, null, null, layout));
        }
      }
    },
  );

  // The capture reports the level the system keyboard really used; the learner's layout gives the
  // character at that level.
  it.each([
    { layout: 'neo2-de', code: 'KeyD', level: 1, expected: 'a' },
    { layout: 'neo2-de', code: 'KeyD', level: 2, expected: 'A' },
    { layout: 'neo2-de', code: 'KeyQ', level: 3, expected: '…' },
    { layout: 'neo2-de', code: 'KeyJ', level: 3, expected: '(' },
    { layout: 'neo2-de', code: 'KeyQ', level: 4, expected: null },
    { layout: 'neo2-de', code: 'KeyJ', level: 5, expected: '4' },
    { layout: 'neo2-de', code: 'KeyJ', level: 7, expected: null },
    { layout: 'bone-de', code: 'KeyA', level: 3, expected: '\\' },
    { layout: 'qwertz-de', code: 'KeyQ', level: 3, expected: '@' },
    { layout: 'qwertz-de', code: 'KeyQ', level: 4, expected: null },
    { layout: 'qwertz-ch', code: 'Semicolon', level: 2, expected: 'é' },
    { layout: 'qwertz-ch', code: 'Digit2', level: 3, expected: '@' },
    { layout: 'qwertz-de', code: 'KeyA', level: 0, expected: null },
    { layout: 'qwertz-de', code: 'KeyA', level: 9, expected: null },
  ])('$layout: $code at level $level gives $expected', ({ layout, code, level, expected }) => {
    expect(charOfKeyEvent({ kind: 'key', code, level, t: 0 }, layoutById(layout))).toBe(expected);
  });

  it('takes the reported level over the Shift, AltGr and Caps Lock flags', () => {
    const event: AlltagKeyEvent = { kind: 'key', code: 'KeyA', shift: true, caps: true, altgr: true, level: 1, t: 0 };
    expect(charOfKeyEvent(event, de)).toBe('a');
  });

  it('counts AltGr as Mod4 on the Neo family when no level is reported', () => {
    expect(charOfKeyEvent(key('KeyJ', false, true), layoutById('neo2-de'))).toBe('4');
  });

  it('follows the layout it is given', () => {
    expect(charOfKeyEvent(key('KeyY'), de)).toBe('z');
    expect(charOfKeyEvent(key('KeyY'), layoutById('qwerty-us'))).toBe('y');
  });
});

describe('analyseEvent over long random streams', () => {
  // Kinds, times and codes drawn at random, with some times wrapping past 2^32 and some running
  // backwards; each key event gets a time of its own so that a keystroke can be told by its time.
  function randomStream(seed: number, length: number): AlltagKeyEvent[] {
    const rng = makeRng(seed);
    const codes = ['KeyA', 'KeyS', 'KeyE', 'Semicolon', 'Digit1', 'Minus', 'Space', 'Enter', 'KeyQ', 'Comma'];
    const used = new Set<number>();
    let t = Math.floor(rng() * WRAP);
    const out: AlltagKeyEvent[] = [];
    while (out.length < length) {
      const step = rng();
      if (step < 0.05) t -= Math.floor(rng() * 3000);
      else if (step < 0.1) t += Math.floor(rng() * 5000);
      else t += Math.floor(rng() * 700);
      t = ((t % WRAP) + WRAP) % WRAP;
      if (used.has(t)) continue;
      used.add(t);
      const kind = rng();
      if (kind < 0.2) out.push({ kind: 'backspace', t });
      else if (kind < 0.25) out.push({ kind: 'break', t });
      else
        out.push({
          kind: 'key',
          code: codes[Math.floor(rng() * codes.length)],
          shift: rng() < 0.2,
          altgr: rng() < 0.05,
          caps: rng() < 0.1,
          t,
        });
    }
    return out;
  }

  it.each([1, 2, 3])(
    'seed %i: never throws, keeps open and deleted apart, counts each keystroke at most once',
    (seed) => {
      const stream = randomStream(seed, 20000);
      let state = INITIAL_STATE;
      const hitAt = new Set<number>();
      const replacedAt = new Set<number>();
      // Broken rules as "event index: rule", collected so that a failure names every place at once.
      const broken: string[] = [];
      let strokes = 0;
      stream.forEach((event, i) => {
        const before = state;
        const { state: after, stroke } = analyseEvent(before, event, de);
        if (after.open !== null && after.deleted !== null) broken.push(`${i}: open and deleted both set`);
        if (stroke && stroke.typed === stroke.expected) {
          // A hit is always the open keystroke of the state before, and it leaves the open slot.
          const open = before.open;
          if (open?.ch !== stroke.expected) broken.push(`${i}: hit on a character that was not open`);
          else if (after.open?.t === open.t) broken.push(`${i}: hit keystroke still open`);
          else if (hitAt.has(open.t)) broken.push(`${i}: keystroke counted twice`);
          if (open) hitAt.add(open.t);
        } else if (stroke) {
          // An error needs a deleted character, and takes it out of the state for good.
          const deleted = before.deleted;
          if (deleted?.ch !== stroke.typed) broken.push(`${i}: error without its deleted character`);
          else if (after.deleted !== null) broken.push(`${i}: replaced character still pending`);
          else if (replacedAt.has(deleted.t)) broken.push(`${i}: deletion replaced twice`);
          if (deleted) replacedAt.add(deleted.t);
        }
        if (stroke) strokes += 1;
        state = after;
      });
      expect(broken).toEqual([]);
      // Plenty of every outcome happened, so the checks above were exercised.
      expect(hitAt.size).toBeGreaterThan(5000);
      expect(replacedAt.size).toBeGreaterThan(100);
      expect(strokes).toBe(hitAt.size + replacedAt.size);
    },
  );
});

// Statistics for the rankings: `entries` of [key, hits, errors].
function statsWith(keys: Array<[string, number, number]>, bigrams: Array<[string, number, number]> = []): StatsSet {
  const map = (entries: Array<[string, number, number]>) =>
    Object.fromEntries(
      entries.map(([k, hits, errors]): [string, KeyStat] => [k, { hits, errors, ewmaMs: null, confusions: {} }]),
    );
  return { keys: map(keys), bigrams: map(bigrams), fingers: {} };
}

describe('focusChars', () => {
  const lesson = ['a', 's', 'd', 'f', 'j', 'k', 'l', 'ö', ' '];
  it.each([
    {
      name: 'weakest keys of the lesson first, then at most one more from the weakest pairs',
      stats: statsWith(
        [
          ['x', 10, 10],
          ['k', 15, 5],
          ['a', 18, 2],
          ['s', 0, 19],
        ],
        [
          ['jö', 5, 5],
          ['fd', 9, 1],
        ],
      ),
      expected: ['k', 'a', 'j'],
    },
    {
      name: 'the blank is never offered, from keys or from pairs',
      stats: statsWith([[' ', 10, 10]], [[' d', 5, 5]]),
      expected: ['d'],
    },
    {
      name: 'keys below 20 strokes and pairs below 10 do not count',
      stats: statsWith(
        [['k', 5, 14]],
        [
          ['fd', 3, 6],
          ['jk', 9, 1],
        ],
      ),
      expected: ['j', 'k'],
    },
    { name: 'empty while nothing has enough strokes', stats: statsWith([['k', 1, 1]]), expected: [] },
    {
      name: 'no character twice',
      stats: statsWith(
        [['k', 10, 10]],
        [
          ['kk', 5, 5],
          ['ka', 6, 4],
        ],
      ),
      expected: ['k', 'a'],
    },
  ])('$name', ({ stats, expected }) => {
    expect(focusChars(stats, lesson)).toEqual(expected);
  });
});

describe('tipFor', () => {
  it.each([
    {
      name: 'the first letter among the weakest keys',
      stats: statsWith([
        [',', 10, 10],
        ['ö', 15, 5],
        ['t', 18, 2],
      ]),
      expected: 'Achte auf das ö',
    },
    {
      name: 'upper-case letters count as letters',
      stats: statsWith([
        ['1', 10, 10],
        ['S', 15, 5],
      ]),
      expected: 'Achte auf das S',
    },
    { name: 'null with fewer than 20 strokes everywhere', stats: statsWith([['ö', 5, 14]]), expected: null },
    {
      name: 'null when no letter is among the five weakest',
      stats: statsWith([
        ['1', 0, 20],
        ['2', 0, 20],
        ['3', 0, 20],
        ['4', 0, 20],
        ['5', 0, 20],
        ['e', 1, 19],
      ]),
      expected: null,
    },
  ])('$name', ({ stats, expected }) => {
    expect(tipFor(stats)).toBe(expected);
  });
});

describe('summarize', () => {
  it('of empty statistics: no strokes, full accuracy, no speed', () => {
    expect(summarize(emptyStats())).toEqual({ strokes: 0, accuracy: 1, wpm: null });
  });

  it('weights each timed character by its hits; untimed ones count only for strokes and accuracy', () => {
    const stats: StatsSet = {
      keys: {
        a: { hits: 30, errors: 0, ewmaMs: 200, confusions: {} },
        b: { hits: 10, errors: 10, ewmaMs: 400, confusions: {} },
        c: { hits: 5, errors: 5, ewmaMs: null, confusions: {} },
      },
      bigrams: {},
      fingers: {},
    };
    // Mean interval (30·200 + 10·400) / 40 = 250 ms → 60000 / 1250 = 48 WPM.
    expect(summarize(stats)).toEqual({ strokes: 60, accuracy: 45 / 60, wpm: 48 });
  });

  it('reads statistics built by the analyser', () => {
    let stats = emptyStats();
    stats = addStroke(stats, makeStroke('a', 'a', null, null, de));
    stats = addStroke(stats, makeStroke('b', 'b', 300, 'a', de));
    expect(summarize(stats)).toEqual({ strokes: 2, accuracy: 1, wpm: 40 });
  });
});
