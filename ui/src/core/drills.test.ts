import { describe, expect, it } from 'vitest';
import {
  cutSections,
  drillText,
  keySetText,
  offLayoutChars,
  parseKeyField,
  rankConfusions,
  shareOf,
  shortcutKeys,
  slowPairs,
  typeableText,
  type Confusion,
} from './drills';
import { layoutById } from './layouts';
import { buildLessons } from './lessons';
import { ngramModelFor } from './ngram';
import { makeRng } from './random';
import type { KeyStat, StatMap, StatsSet } from './stats';
import { wordListFor } from './words';

/** A stat with `n` strokes, the given slips among them ("t:17 e:3"), and an interval. */
function stat(n: number, slips = '', ewmaMs: number | null = null): KeyStat {
  const confusions: Record<string, number> = {};
  let errors = 0;
  for (const part of slips.split(' ').filter(Boolean)) {
    const [typed, count] = part.split(':');
    confusions[typed] = Number(count);
    errors += Number(count);
  }
  return { hits: n - errors, errors, ewmaMs, confusions };
}

const set = (keys: StatMap, bigrams: StatMap = {}): StatsSet => ({ keys, bigrams, fingers: {} });

/** "r statt t 17/240 trainer" */
const render = (c: Confusion) => `${c.typed} statt ${c.expected} ${c.count}/${c.total} ${c.source}`;

describe('ranking of confusions', () => {
  const cases: { name: string; trainer: StatsSet | null; alltag: StatsSet | null; expected: string[] }[] = [
    { name: 'no statistics at all', trainer: null, alltag: null, expected: [] },
    {
      name: 'too few strokes of the character, or too few slips, are left out',
      trainer: set({ t: stat(19, 'r:5'), e: stat(200, 'w:2') }),
      alltag: null,
      expected: [],
    },
    {
      name: 'by count, then by share, the trainer ahead at a full tie',
      trainer: set({ t: stat(240, 'r:17 z:4'), a: stat(100, 's:4'), e: stat(50, 'w:4') }),
      alltag: set({ i: stat(40, 'o:17'), n: stat(240, 'm:17') }),
      expected: [
        'o statt i 17/40 alltag',
        'r statt t 17/240 trainer',
        'm statt n 17/240 alltag',
        'w statt e 4/50 trainer',
        's statt a 4/100 trainer',
        'z statt t 4/240 trainer',
      ],
    },
    {
      name: 'a slip that happens mostly after one character is named by its pair',
      trainer: set({ e: stat(300, 'i:10') }, { ie: stat(80, 'i:8'), de: stat(60, 'i:2') }),
      alltag: null,
      expected: ['ii statt ie 8/80 trainer'],
    },
    {
      name: 'blanks are no confusion to drill',
      trainer: set({ ' ': stat(500, 'n:30'), n: { hits: 191, errors: 9, ewmaMs: null, confusions: { ' ': 9 } } }),
      alltag: null,
      expected: [],
    },
  ];
  it.each(cases)('$name', ({ trainer, alltag, expected }) => {
    expect(rankConfusions(trainer, alltag).map(render)).toEqual(expected);
  });

  it('never lists more than ten', () => {
    const keys: StatMap = {};
    for (const ch of 'abcdefghijkl') keys[ch] = stat(100, 'x:5');
    expect(rankConfusions(set(keys), set(keys))).toHaveLength(10);
  });
});

describe('slow pairs', () => {
  const pairs = (entries: string): StatMap =>
    Object.fromEntries(
      entries.split(' ').map((e) => {
        const [pair, ms, n] = e.split(':');
        return [pair.replace('_', ' '), stat(Number(n ?? 20), '', Number(ms))];
      }),
    );
  const cases = [
    {
      name: 'slowest first against the median, only those well above it',
      bigrams: pairs('ca:200 ja:410 en:230 er:230 ch:250 ie:300'),
      expected: ['ja 410/240', 'ie 300/240'],
    },
    { name: 'too few timed pairs give no median', bigrams: pairs('ca:200 ja:410 en:230 er:230'), expected: [] },
    {
      name: 'pairs with too few strokes or a blank do not count',
      bigrams: pairs('ca:200 ja:900:9 _e:900 en:230 er:230 ch:250 ie:300'),
      expected: ['ie 300/230'],
    },
  ];
  it.each(cases)('$name', ({ bigrams, expected }) => {
    expect(slowPairs(bigrams).map((p) => `${p.pair} ${p.ms}/${p.medianMs}`)).toEqual(expected);
  });
});

describe('drill texts', () => {
  const de = layoutById('qwertz-de');
  const plan = buildLessons(de, 'de');
  const model = ngramModelFor('de');
  const words = wordListFor('de');
  const cases = [
    { name: 'a confusion early in the plan', drilled: 'rt', pair: null, lesson: 3 },
    { name: 'a confusion with the whole alphabet', drilled: 'rt', pair: null, lesson: plan.length - 1 },
    { name: 'a slow pair', drilled: 'ja', pair: 'ja', lesson: plan.length - 1 },
    { name: 'a character the learner has not been taught but chose', drilled: 'aq', pair: null, lesson: 0 },
  ];
  it.each(cases)('$name: enough drilled characters, nothing untaught but them', ({ drilled, pair, lesson }) => {
    const taught = plan[lesson].chars;
    const allowed = new Set([...taught, ...drilled, ' ']);
    for (let seed = 1; seed <= 40; seed++) {
      const text = drillText({ drilled: [...drilled], pair, taught, words, length: 120, model }, makeRng(seed));
      expect(text.length).toBeGreaterThanOrEqual(120);
      expect(shareOf(text, [...drilled])).toBeGreaterThanOrEqual(0.25);
      expect([...text].filter((c) => !allowed.has(c))).toEqual([]);
      if (pair) expect(text).toContain(pair);
      else expect(text).toMatch(new RegExp(`${drilled[0]}.{0,1}${drilled[1]}|${drilled[1]}.{0,1}${drilled[0]}`));
    }
  });
});

describe('key sets', () => {
  const de = layoutById('qwertz-de');
  const model = ngramModelFor('de');
  const words = wordListFor('de');
  it.each([
    ['links', 'qwertasdfgyxcvb'],
    ['rechts', 'zuiopühjklöänm'],
    ['grundreihe', 'asdfghjklöä'],
    ['ziffern', '1234567890'],
  ] as const)('the shortcut "%s" names its keys', (shortcut, keys) => {
    expect(shortcutKeys(de, shortcut).sort().join('')).toBe([...keys].sort().join(''));
  });

  it('punctuation is what the layout has, with Shift', () => {
    expect(shortcutKeys(de, 'satzzeichen').join('')).toBe('!"()?\',;.:-');
  });

  it.each([
    { name: 'the left hand: words and pseudo-words', keys: shortcutKeys(de, 'links') },
    { name: 'digits: only groups', keys: shortcutKeys(de, 'ziffern') },
    { name: 'two letters', keys: ['f', 'j'] },
  ])('$name: nothing outside the set', ({ keys }) => {
    const allowed = new Set([...keys, ' ']);
    for (let seed = 1; seed <= 20; seed++) {
      const text = keySetText(keys, words, 120, makeRng(seed), model);
      expect(text.length).toBeGreaterThanOrEqual(120);
      expect([...text].filter((c) => !allowed.has(c))).toEqual([]);
    }
  });

  it('a typed field keeps the layout’s keys once and names the rest', () => {
    expect(parseKeyField('a s, d a € ☃', de)).toEqual({ keys: ['a', 's', ',', 'd', '€'], unknown: ['☃'] });
  });
});

describe('an own text', () => {
  const de = layoutById('qwertz-de');
  const us = layoutById('qwerty-us');

  it.each([
    {
      name: 'cut before the word that would overrun',
      text: 'aaa bbb ccc ddd',
      length: 8,
      expected: ['aaa bbb', 'ccc ddd'],
    },
    { name: 'exactly the length fits', text: 'aaa bbbb ccc', length: 8, expected: ['aaa bbbb', 'ccc'] },
    {
      name: 'a word longer than a section stands alone',
      text: 'ab Donaudampfschiff cd',
      length: 8,
      expected: ['ab', 'Donaudampfschiff', 'cd'],
    },
    { name: 'nothing but blanks', text: '   ', length: 8, expected: [] },
  ])('$name', ({ text, length, expected }) => {
    expect(cutSections(text, length)).toEqual(expected);
  });

  it.each([
    {
      name: 'line breaks and empty lines become single blanks',
      text: 'Erste Zeile.\n\n\n  Zweite\tZeile.\r\n',
      layout: de,
      choice: 'replace' as const,
      expected: 'Erste Zeile. Zweite Zeile.',
    },
    {
      name: 'typographic quotes, dashes and ligatures by their plain form',
      text: '„Auf“ – ‚ﬁx‘… ☃',
      layout: de,
      choice: 'replace' as const,
      expected: '"Auf" - \'fix\'...',
    },
    { name: 'or left out', text: '„Auf“ – ﬁx ☃ da', layout: de, choice: 'omit' as const, expected: 'Auf x da' },
    { name: 'umlauts off the US board', text: 'Bär grün', layout: us, choice: 'replace' as const, expected: 'Br grn' },
  ])('$name', ({ text, layout, choice, expected }) => {
    expect(typeableText(text, layout, choice)).toBe(expected);
  });

  it('lists the characters off the layout once, with their plain form where there is one', () => {
    expect(offLayoutChars('„a“ „b“ ☃ é', de)).toEqual([
      { char: '„', plain: '"', count: 2 },
      { char: '“', plain: '"', count: 2 },
      { char: '☃', plain: null, count: 1 },
      { char: 'é', plain: null, count: 1 },
    ]);
  });
});
