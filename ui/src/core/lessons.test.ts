import { describe, expect, it } from 'vitest';
import { buildLayoutKeys, layoutById, type Layout } from './layouts';
import { buildLessons, capitalFor, type Lesson } from './lessons';

const de = layoutById('qwertz-de');
const us = layoutById('qwerty-us');

// "No.: new letters (total)", lessons joined by " | ".
function render(plan: Lesson[]): string {
  return plan.map((l) => `${l.index + 1}: ${l.newChars.join(' ')} (${l.chars.length})`).join(' | ');
}

const DE_DE = [
  '1: a s d f g h j k l ö (10)',
  '2: e n (12)',
  '3: i r (14)',
  '4: t u (16)',
  '5: c m (18)',
  '6: o b (20)',
  '7: w z (22)',
  '8: p v (24)',
  '9: y x (26)',
  '10: q (27)',
  '11: ä ü ß (30)',
  '12: A S D F G H J K L Ö E N I R T U C M O B W Z P V Y X Q Ä Ü (59)',
];

const EN = [
  '1: a s d f g h j k l (9)',
  '2: e t (11)',
  '3: o i (13)',
  '4: n r (15)',
  '5: c u (17)',
  '6: m w (19)',
  '7: y p (21)',
  '8: b v (23)',
  '9: x q (25)',
  '10: z (26)',
];

describe('buildLessons for the built-in layouts', () => {
  it.each([
    { layout: de, language: 'de', plan: DE_DE },
    {
      layout: de,
      language: 'en',
      plan: [...EN, '11: A S D F G H J K L E T O I N R C U M W Y P B V X Q Z (52)'],
    },
    {
      layout: us,
      language: 'de',
      plan: [
        '1: a s d f g h j k l (9)',
        ...DE_DE.slice(1, 10).map((line) => line.replace(/\((\d+)\)$/, (_, n) => `(${Number(n) - 1})`)),
      ],
    },
    { layout: us, language: 'en', plan: EN },
  ])('$layout.id with "$language" has the expected plan', ({ layout, language, plan }) => {
    expect(render(buildLessons(layout, language))).toBe(plan.join(' | '));
  });

  it('builds every lesson on all earlier ones, in order of introduction', () => {
    const plan = buildLessons(de, 'de');
    plan.forEach((lesson, i) => {
      expect(lesson.index).toBe(i);
      const before = i === 0 ? [] : plan[i - 1].chars;
      expect(lesson.chars).toEqual([...before, ...lesson.newChars]);
    });
    expect(plan.some((l) => l.chars.includes(' '))).toBe(false);
  });

  it.each(['fr', '', 'constructor', 'DE'])('treats the unknown language %j like "en"', (language) => {
    expect(render(buildLessons(de, language))).toBe(render(buildLessons(de, 'en')));
  });

  it('groups the remaining letters by the given size, the last group shorter', () => {
    expect(render(buildLessons(us, 'en', 7))).toBe(
      '1: a s d f g h j k l (9) | 2: e t o i n r c (16) | 3: u m w y p b v (23) | 4: x q z (26)',
    );
  });

  it.each([0, -1, Number.NaN, Number.POSITIVE_INFINITY])(
    'falls back to two letters per lesson for the unusable size %s instead of looping',
    (size) => {
      expect(render(buildLessons(us, 'en', size))).toBe(EN.join(' | '));
    },
  );
});

describe('buildLessons for other boards', () => {
  // A tiny board: home row with an umlaut and a letter the order lacks, one special letter elsewhere.
  const tiny: Layout = {
    id: 'tiny',
    name: 'tiny',
    language: 'de',
    languages: ['de'],
    levels: ['normal', 'shift', 'altgr'],
    modifiers: [],
    keys: buildLayoutKeys([[], ['e E', 'ß ẞ', 'ü'], ['ä Ä', 'a A', 'é É', 'n N', '1 !']]),
  };

  it('skips umlauts and unknown letters in the home row, and capitals without a Shift level', () => {
    expect(render(buildLessons(tiny, 'de'))).toBe('1: a n (2) | 2: e (3) | 3: ä ü ß (6) | 4: A N E Ä ẞ (11)');
  });

  it('gives a layout without German letters no capitals lesson', () => {
    const plain: Layout = { ...tiny, keys: buildLayoutKeys([[], ['e E'], ['a A']]) };
    expect(render(buildLessons(plain, 'de'))).toBe('1: a (1) | 2: e (2)');
  });

  it('still returns one lesson when the board has no letters at all', () => {
    const none: Layout = { ...tiny, keys: buildLayoutKeys([['1 !']]) };
    expect(buildLessons(none, 'de')).toEqual([{ index: 0, newChars: [], chars: [] }]);
  });
});

describe('capitalFor', () => {
  it.each([
    ['de', 'a', 'A'],
    ['de', 'ö', 'Ö'],
    ['de', 'ß', null],
    ['de', '1', null],
    ['de', ' ', null],
    ['de', 'é', null],
    ['us', 'ä', null],
    ['us', 'z', 'Z'],
  ])('on %s of %j gives %j', (which, char, expected) => {
    expect(capitalFor(which === 'de' ? de : us, char)).toBe(expected);
  });
});
