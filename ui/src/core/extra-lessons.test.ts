import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';
import { extraLessons, fullPlan, generateExtraExercise, MIN_SENTENCES, sentencesFor } from './extra-lessons';
import { isExtraLesson, type ExtraLesson } from './lessons';
import { fingerForChar, layoutById } from './layouts';
import { buildLessons } from './lessons';
import { ngramModelFor } from './ngram';
import { makeRng } from './random';
import { wordListFor } from './words';

const root = fileURLToPath(new URL('../../..', import.meta.url));
const corpus = join(root, '..', 'shared', 'corpus');

const COMBINATIONS = [
  ['qwertz-de', 'de'],
  ['qwertz-de', 'en'],
  ['qwerty-us', 'en'],
  ['qwerty-us', 'de'],
] as const;

/** The text cut back into the given sentences, or null where it is not made of them. */
function sentencesOf(text: string, sentences: readonly string[]): string[] | null {
  const parts: string[] = [];
  let at = 0;
  while (at < text.length) {
    const next = sentences.find(
      (s) => text.startsWith(s, at) && (at + s.length === text.length || text[at + s.length] === ' '),
    );
    if (next === undefined) return null;
    parts.push(next);
    at += next.length + 1;
  }
  return parts;
}

const extrasOf = (layoutId: string, language: string) => fullPlan(layoutById(layoutId), language).filter(isExtraLesson);

describe('the lessons after the plan', () => {
  it.each([
    ['qwertz-de', 'de', ['13 Ziffern: 1234567890', '14 Satzzeichen: ,.-;:!?"\'()@€', '15 Texte: ']],
    [
      'qwerty-us',
      'en',
      ['11 Ziffern: 1234567890', '12 Satzzeichen: ,.-;:!?"\'()/@#$%&*', '13 Texte: ABCDEFGHIJKLMNOPQRSTUVWXYZ'],
    ],
  ])('on %s for %s follow the plan unchanged', (layoutId, language, expected) => {
    const layout = layoutById(layoutId);
    const plan = buildLessons(layout, language);
    const full = fullPlan(layout, language);
    expect(full.slice(0, plan.length)).toEqual(plan);
    const extras = full.slice(plan.length) as ExtraLesson[];
    const sorted = (chars: string[]) =>
      extras[extras.length - 1].kind === 'texts' ? [...chars].sort().join('') : chars.join('');
    expect(
      extras.map((l, i) => `${l.index + 1} ${l.title}: ${i === 2 ? sorted(l.newChars) : l.newChars.join('')}`),
    ).toEqual(expected);
    expect(full.map((l) => l.index)).toEqual(full.map((_, i) => i));
    // Each lesson keeps everything taught before it.
    for (let i = 1; i < full.length; i++)
      expect(full[i].chars.slice(0, full[i - 1].chars.length)).toEqual(full[i - 1].chars);
  });

  it.each(COMBINATIONS)('on %s for %s hold only characters of the layout, each with a finger', (layoutId, language) => {
    const layout = layoutById(layoutId);
    for (const lesson of extrasOf(layoutId, language)) {
      for (const c of lesson.chars) expect(fingerForChar(c, layout), `${lesson.title} ${c}`).not.toBeNull();
      expect(new Set(lesson.chars).size, lesson.title).toBe(lesson.chars.length);
    }
  });

  it('leave "Texte" out when too few sentences fit the layout', () => {
    const layout = layoutById('qwertz-de');
    const plan = buildLessons(layout, 'de');
    const fitting = 'Das ist ein Satz, der passt.';
    const sentences = [...Array(MIN_SENTENCES - 1).fill(fitting), 'Dieser hat ein ¿ darin.'];
    expect(extraLessons(layout, 'de', plan, sentences).map((l) => l.kind)).toEqual(['digits', 'symbols']);
    expect(extraLessons(layout, 'de', plan, [...sentences, fitting]).map((l) => l.kind)).toEqual([
      'digits',
      'symbols',
      'texts',
    ]);
  });
});

describe('generateExtraExercise', () => {
  it.each(COMBINATIONS)('writes well-formed texts of the lesson’s characters on %s for %s', (layoutId, language) => {
    const words = wordListFor(language);
    const model = ngramModelFor(language);
    const sentences = sentencesFor(language);
    for (const lesson of extrasOf(layoutId, language)) {
      const allowed = new Set(lesson.chars);
      for (let seed = 0; seed < 150; seed++) {
        // Every third text with weak characters, one of them outside the lesson.
        const focus = seed % 3 === 0 ? [lesson.chars[seed % lesson.chars.length], '¿'] : [];
        const text = generateExtraExercise(
          lesson,
          words,
          120,
          makeRng(seed * 7919 + lesson.index),
          model,
          focus,
          sentences,
        );
        const where = `${layoutId}/${language} ${lesson.title} seed ${seed}: ${JSON.stringify(text)}`;
        expect(text.length, where).toBeGreaterThanOrEqual(120);
        expect(/^ | $| {2}/.test(text), where).toBe(false);
        expect(
          [...text.replace(/ /g, '')].filter((c) => !allowed.has(c)),
          where,
        ).toEqual([]);
        if (lesson.kind === 'texts') {
          // Whole sentences from the committed list, and no more of them than the length needs.
          const parts = sentencesOf(text, sentences);
          expect(parts, where).not.toBeNull();
          expect(text.length - parts![parts!.length - 1].length - 1, where).toBeLessThan(120);
        }
      }
    }
  });

  it('brings every new character into the texts, weak ones more often', () => {
    const layoutId = 'qwertz-de';
    const words = wordListFor('de');
    const model = ngramModelFor('de');
    for (const lesson of extrasOf(layoutId, 'de').filter((l) => l.kind !== 'texts')) {
      const weak = lesson.newChars[lesson.newChars.length - 1];
      const count = (focus: string[]) => {
        let texts = '';
        for (let seed = 0; seed < 60; seed++)
          texts += generateExtraExercise(lesson, words, 120, makeRng(seed), model, focus);
        return { seen: new Set(texts), weak: texts.split(weak).length - 1 };
      };
      const plain = count([]);
      for (const c of lesson.newChars) expect(plain.seen.has(c), `${lesson.title} ${c}`).toBe(true);
      expect(count([weak]).weak, `${lesson.title} ${weak}`).toBeGreaterThan(2 * plain.weak);
    }
  });

  it('favours sentences with the weak characters', () => {
    const lesson = extrasOf('qwertz-de', 'de').find((l) => l.kind === 'texts')!;
    const sentences = sentencesFor('de');
    const withZ = (focus: string[]) => {
      let hits = 0;
      for (let seed = 0; seed < 100; seed++) {
        const text = generateExtraExercise(lesson, [], 120, makeRng(seed), null, focus, sentences);
        if (text.includes('Z')) hits += 1;
      }
      return hits;
    };
    expect(withZ(['Z'])).toBeGreaterThan(withZ([]) + 15);
  });
});

describe('the committed sentences', () => {
  it.each(COMBINATIONS.filter(([, language], i, all) => all.findIndex(([, l]) => l === language) === i))(
    'are all typed by the %s layout, 40 to 200 characters, for %s',
    (layoutId, language) => {
      const layout = layoutById(layoutId);
      const sentences = sentencesFor(language);
      expect(sentences.length).toBeGreaterThan(100);
      expect(new Set(sentences).size).toBe(sentences.length);
      expect(sentences.filter((s) => s.length < 40 || s.length > 200)).toEqual([]);
      const untyped = new Set(
        sentences.flatMap((s) => [...s].filter((c) => c !== ' ' && fingerForChar(c, layout) === null)),
      );
      expect([...untyped]).toEqual([]);
    },
  );

  it('hold no word of the old spelling the cutting tool knows', () => {
    for (const word of ['daß', 'muß', 'Thür', 'giebt', 'seyn', 'bewußt']) {
      expect(
        sentencesFor('de').filter((s) => s.includes(word)),
        word,
      ).toEqual([]);
    }
  });

  it.runIf(existsSync(corpus))('are reproduced byte for byte by the cutting tool', () => {
    const out = mkdtempSync(join(tmpdir(), 'sentences-'));
    try {
      execFileSync(process.execPath, [join(root, 'scripts', 'build-sentences.mjs'), corpus, out]);
      const file = 'saetze.json';
      expect(readFileSync(join(out, file)).equals(readFileSync(join(root, 'ui', 'src', 'core', file)))).toBe(true);
    } finally {
      rmSync(out, { recursive: true, force: true });
    }
  });
});
