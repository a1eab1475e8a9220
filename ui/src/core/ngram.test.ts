import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';
import { layoutById } from './layouts';
import { buildLessons } from './lessons';
import { buildBackoff, ngramModelFor, parseCounts, samplePseudoWord, type NgramModel } from './ngram';
import type { Rng } from './random';

const root = fileURLToPath(new URL('../../..', import.meta.url));
const corpus = join(root, '..', 'shared', 'corpus');
const german = ngramModelFor('de')!;

function fixture(grams: Record<string, string>): NgramModel {
  return { n: 4, note: '', sources: [], grams };
}

/** A random source that replays the given numbers (the last one forever) and counts its calls. */
function scripted(...values: number[]): Rng & { calls: number } {
  const rng = Object.assign(() => values[Math.min(rng.calls++, values.length - 1)], { calls: 0 });
  return rng;
}

const render = (entries: readonly { char: string; count: number }[] | undefined): string =>
  (entries ?? []).map((e) => `${e.char}${e.count}`).join('');

describe('model lookup and count strings', () => {
  it('has a model for German only', () => {
    expect(german.n).toBe(4);
    expect(german.note).toBe('Erzeugt mit scripts/build-ngrams.mjs aus gemeinfreien Texten, siehe QUELLEN.md');
    expect(german.sources.map((s) => [s.id, s.died])).toEqual([
      [2407, 1832],
      [5323, 1898],
      [22367, 1924],
      [6498, 1805],
    ]);
    for (const language of ['en', 'fr', '']) expect(ngramModelFor(language)).toBeNull();
  });

  it.each([
    ['e825l552$229', 'e825 l552 $229'],
    ['ü12ß3$1000', 'ü12 ß3 $1000'],
    ['', ''],
  ])('reads %j as one character and the longest run of digits', (counts, expected) => {
    expect(
      parseCounts(counts)
        .map((e) => `${e.char}${e.count}`)
        .join(' '),
    ).toBe(expected);
  });
});

describe('the committed German table', () => {
  const rows = Object.entries(german.grams).map(([context, counts]) => ({ context, entries: parseCounts(counts) }));
  const CONTEXT = /^(\^\^\^|\^\^[a-zäöüß]|\^[a-zäöüß]{2}|[a-zäöüß]{3})$/;

  it('has well-formed contexts and count strings in canonical order', () => {
    const contexts = rows.map((r) => r.context);
    expect(contexts).toEqual([...contexts].sort((a, b) => (a < b ? -1 : a > b ? 1 : 0)));
    for (const { context, entries } of rows) {
      // A "^" after a letter would be a position before the word's start inside the word.
      expect(context, context).toMatch(CONTEXT);
      const canonical = [...entries].sort((a, b) => b.count - a.count || (a.char < b.char ? -1 : 1));
      expect(render(entries), context).toBe(render(canonical));
      expect(render(entries), context).toBe(german.grams[context]);
      for (const e of entries) expect(e.char, context).toMatch(/^[a-zäöüß$]$/);
    }
  });

  it('reaches every context exactly as often as its row counts', () => {
    const reached = new Map<string, number>();
    let words = 0;
    for (const { context, entries } of rows) {
      for (const { char, count } of entries) {
        if (char === '$') words += count;
        else reached.set(context.slice(1) + char, (reached.get(context.slice(1) + char) ?? 0) + count);
      }
    }
    reached.set('^^^', words);
    for (const { context, entries } of rows) {
      expect(
        entries.reduce((sum, e) => sum + e.count, 0),
        context,
      ).toBe(reached.get(context));
    }
    expect(reached.size).toBe(rows.length);
  });

  it('never ends a word of fewer than three letters', () => {
    for (const { context, entries } of rows) {
      if (context.includes('^'))
        expect(
          entries.some((e) => e.char === '$'),
          context,
        ).toBe(false);
    }
  });

  it.runIf(existsSync(corpus))('is reproduced byte for byte by the counting tool', () => {
    const out = mkdtempSync(join(tmpdir(), 'ngrams-'));
    try {
      execFileSync(process.execPath, [join(root, 'scripts', 'build-ngrams.mjs'), corpus, out]);
      for (const file of ['ngram-de.json', 'QUELLEN.md']) {
        expect(readFileSync(join(out, file)).equals(readFileSync(join(root, 'ui', 'src', 'core', file))), file).toBe(
          true,
        );
      }
    } finally {
      rmSync(out, { recursive: true, force: true });
    }
  });
});

describe('buildBackoff', () => {
  it('sums every context into all its suffixes, by count then character', () => {
    const table = buildBackoff(fixture({ '^^^': 'a3b1', '^ab': 'c2$1', xab: '$1c1', xyb: 'd2' }));
    expect(['^^^', '^^', '^', 'ab', 'yb', 'b', ''].map((c) => `${c || '∅'}:${render(table.get(c))}`)).toEqual([
      '^^^:a3b1',
      '^^:a3b1',
      '^:a3b1',
      'ab:c3$2',
      'yb:d2',
      'b:c3$2d2',
      '∅:a3c3$2d2b1',
    ]);
    expect(table.has('a')).toBe(false);
  });

  // Three-character contexts are listed from their own strings, other models are summed in rows.
  const many = [...'abcdefghijklmnopqrstuvwxyzäöüßĀāĂ'].map((c, i) => `${c}${i + 1}`).join('');
  it.each<{ name: string; grams: Record<string, string>; expected: string[] }>([
    {
      name: 'a character listed twice in one string',
      grams: { '^^^': 'a1', xab: 'c2$1c3' },
      expected: ['xab:c5$1', 'ab:c5$1', 'b:c5$1', '∅:c5$1a1'],
    },
    {
      name: 'a damaged string alike in its own context and in its suffixes',
      grams: { '^^^': 'a1', xab: '75c2' },
      expected: ['xab:c2', 'ab:c2', '∅:c2a1'],
    },
    {
      name: 'a context that is also the suffix of a longer one',
      grams: { wxab: 'e4', xab: 'c2' },
      expected: ['wxab:e4', 'xab:e4c2', 'ab:e4c2', 'b:c2', '∅:e4c2'],
    },
    {
      name: 'more than 32 characters in the model',
      grams: { xab: many },
      expected: ['xab', 'ab', '∅'].map(
        (c) =>
          `${c}:${[...many.matchAll(/(\D)(\d+)/g)]
            .sort((p, q) => +q[2] - +p[2])
            .map((m) => m[1] + m[2])
            .join('')}`,
      ),
    },
  ])('lists $name', ({ grams, expected }) => {
    const table = buildBackoff(fixture(grams));
    expect(
      expected.map((e) => e.slice(0, e.indexOf(':'))).map((c) => `${c}:${render(table.get(c === '∅' ? '' : c))}`),
    ).toEqual(expected);
  });

  it('enumerates each context followed by its new suffixes', () => {
    const table = buildBackoff(fixture({ '^^^': 'a1', xab: 'c2', yab: 'd1', ycd: '$1' }));
    const keys = ['', '^^^', '^^', '^', 'xab', 'ab', 'b', 'yab', 'ycd', 'cd', 'd'];
    expect([...table.keys()]).toEqual(keys);
    expect(table.size).toBe(keys.length);
    for (const key of keys) expect(table.has(key), key).toBe(true);
    for (const key of ['zab', 'a', 'constructor', 'xa']) {
      expect(table.has(key), key).toBe(false);
      expect(table.get(key), key).toBeUndefined();
    }
  });

  it('builds the table once per model', () => {
    expect(buildBackoff(german)).toBe(buildBackoff(german));
    const table = buildBackoff(german);
    expect(
      table
        .get('')!
        .slice(0, 2)
        .map((e) => e.char),
    ).toEqual(['e', '$']);
    // Every word is counted once under "^^^" and ends once.
    const starts = table.get('^^^')!.reduce((s, e) => s + e.count, 0);
    expect(table.get('')!.find((e) => e.char === '$')!.count).toBe(starts);
  });
});

describe('samplePseudoWord', () => {
  // "q" is followed by "u" at the start of a word and by "i" elsewhere, so a draw without "u"
  // must settle on the one-character context to produce "qi"; skipping to the empty context
  // would give "q" again (its most frequent entry).
  const qTable = buildBackoff(fixture({ '^^^': 'q4', '^^q': 'u4', abq: 'i1' }));
  // "$" is the most frequent continuation everywhere, so a low draw ends the word at the first chance.
  const endTable = buildBackoff(fixture({ '^^^': 'a1', '^^a': '$9b1', '^ab': '$9c1', abc: '$9d1', bcd: '$1' }));
  const aTable = buildBackoff(fixture({ '^^^': 'a1', '^^a': 'a1', '^aa': 'a1', aaa: 'a1$1' }));

  it.each([
    {
      name: 'backs off to a shorter context when the whole list is filtered away',
      table: qTable,
      allowed: 'qi',
      options: { maxLen: 2 },
      expected: 'qi',
      draws: 2,
    },
    {
      name: 'backs off as far as the empty context',
      table: buildBackoff(fixture({ '^^^': 'a1', '^^a': 'b1', xyz: 'c5' })),
      allowed: 'ac',
      options: { maxLen: 2 },
      expected: 'ac',
      draws: 2,
    },
    { name: 'does not end before minLen', table: endTable, allowed: 'abcd', options: {}, expected: 'abc', draws: 4 },
    {
      name: 'ends as soon as minLen allows',
      table: endTable,
      allowed: 'abcd',
      options: { minLen: 2 },
      expected: 'ab',
      draws: 3,
    },
    {
      name: 'stops at maxLen without drawing an end',
      table: aTable,
      allowed: 'a',
      options: { minLen: 20 },
      expected: 'aaaaaaaaaa',
      draws: 10,
    },
    {
      name: 'honours a shorter maxLen',
      table: aTable,
      allowed: 'a',
      options: { minLen: 20, maxLen: 4 },
      expected: 'aaaa',
      draws: 4,
    },
    {
      name: 'finds nothing when no allowed letter occurs',
      table: buildBackoff(german),
      allowed: 'XYZ',
      options: {},
      expected: null,
      draws: 0,
    },
    {
      name: 'finds nothing without allowed letters',
      table: endTable,
      allowed: '',
      options: {},
      expected: null,
      draws: 0,
    },
  ])('$name', ({ table, allowed, options, expected, draws }) => {
    const rng = scripted(0);
    expect(samplePseudoWord(table, new Set(allowed), rng, options)).toBe(expected);
    expect(rng.calls).toBe(draws);
  });

  it.each([
    // Candidates a (3) and b (1): b wins once r × total has passed a's weight.
    { r: 0.74, boost: undefined, expected: 'a' },
    { r: 0.76, boost: undefined, expected: 'b' },
    // Boosting b triples its weight to 3, so the split moves to one half.
    { r: 0.49, boost: 'b', expected: 'a' },
    { r: 0.51, boost: 'b', expected: 'b' },
    { r: 0.99, boost: 'a', expected: 'b' },
    { r: 0.89, boost: 'a', expected: 'a' },
  ])('weights the draw r=$r with boost $boost', ({ r, boost, expected }) => {
    const table = buildBackoff(fixture({ '^^^': 'a3b1' }));
    const word = samplePseudoWord(table, new Set('ab'), scripted(r), {
      maxLen: 1,
      boost: boost === undefined ? undefined : new Set(boost),
    });
    expect(word).toBe(expected);
  });

  it('draws lower-case words of 3 to 10 allowed letters for every German lesson', () => {
    const table = buildBackoff(german);
    let state = 0;
    // A plain linear congruential source keeps this independent of the generator's own.
    const rng: Rng = () => (state = (state * 69069 + 1) % 4294967296) / 4294967296;
    const faults: string[] = [];
    for (const layout of ['qwertz-de', 'qwerty-us']) {
      for (const lesson of buildLessons(layoutById(layout), 'de')) {
        const allowed = new Set(lesson.chars);
        for (let i = 0; i < 200; i++) {
          const word = samplePseudoWord(table, allowed, rng, { boost: new Set(lesson.newChars) });
          const fits = word !== null && word.length >= 3 && word.length <= 10 && word === word.toLowerCase();
          if (!fits || [...word].some((c) => !allowed.has(c))) faults.push(`${layout} #${lesson.index}: ${word}`);
        }
      }
    }
    expect(faults).toEqual([]);
  });
});
