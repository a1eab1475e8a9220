import { describe, expect, it } from 'vitest';
import { GeneratorTuning, generateExercise, maybeCapitalize, randomGroup, realWordsFor } from './generator';
import { layoutById } from './layouts';
import { buildLessons, type Lesson } from './lessons';
import { ngramModelFor, type NgramModel } from './ngram';
import { makeRng, type Rng } from './random';
import { WORDS_DE, WORDS_EN, wordListFor } from './words';

/** Replays the given numbers (the last one forever) and counts its calls. */
function scripted(...values: number[]): Rng & { calls: number } {
  const rng = Object.assign(() => values[Math.min(rng.calls++, values.length - 1)], { calls: 0 });
  return rng;
}

const lesson = (newChars: string, chars: string): Lesson => ({ index: 0, newChars: [...newChars], chars: [...chars] });

describe('word lists', () => {
  it('keeps the lists as given, duplicates included', () => {
    expect([WORDS_DE.length, WORDS_EN.length]).toEqual([143, 149]);
    expect(WORDS_EN.filter((w) => w === 'ask' || w === 'a')).toEqual(['a', 'ask', 'ask', 'a']);
    expect(wordListFor('de')).toBe(WORDS_DE);
    expect(wordListFor('en')).toBe(WORDS_EN);
    expect(wordListFor('fr')).toEqual([]);
  });

  it('selects words longer than one letter made of the characters, in list order', () => {
    expect(realWordsFor(WORDS_EN, [...'asdfghjkl'])).toEqual([
      'as',
      'all',
      'ask',
      'add',
      'ad',
      'dad',
      'fall',
      'flash',
      'glad',
      'half',
      'hall',
      'lad',
      'lads',
      'sad',
      'salad',
      'shall',
      'has',
      'had',
      'gas',
      'jak',
      'flask',
      'ask',
      'lass',
    ]);
  });
});

describe('randomGroup and maybeCapitalize', () => {
  it.each([
    // length 2 + floor(0.99 × 4) = 5; each character: pool draw, then index draw.
    {
      name: 'draws from the new characters below one half',
      l: lesson('xy', 'abxy'),
      values: [0.99, 0.4, 0.6, 0.1, 0.1, 0.4, 0.6, 0.1, 0.1, 0.49, 0.99],
      expected: 'yxyxy',
      calls: 11,
    },
    {
      name: 'draws from all characters from one half on',
      l: lesson('xy', 'abxy'),
      values: [0, 0.5, 0.3, 0.9, 0.99],
      expected: 'by',
      calls: 5,
    },
    {
      name: 'spends no pool draw without new characters',
      l: lesson('', 'abcd'),
      values: [0.3, 0.8, 0.1, 0.5],
      expected: 'dac',
      calls: 4,
    },
  ])('$name', ({ l, values, expected, calls }) => {
    const rng = scripted(...values);
    expect(randomGroup(l, rng)).toBe(expected);
    expect(rng.calls).toBe(calls);
  });

  it.each([
    { word: 'hand', chars: 'handH', r: 0.69, p: 0.7, expected: 'Hand', calls: 1 },
    { word: 'hand', chars: 'handH', r: 0.7, p: 0.7, expected: 'hand', calls: 1 },
    // No draw where the capital is not practised, is not a single character or does not differ.
    { word: 'hand', chars: 'hand', r: 0, p: 1, expected: 'hand', calls: 0 },
    { word: 'ßen', chars: 'ßenSẞ', r: 0, p: 1, expected: 'ßen', calls: 0 },
    { word: 'Hand', chars: 'handH', r: 0, p: 1, expected: 'Hand', calls: 0 },
    { word: 'äußern', chars: 'äußernÄ', r: 0, p: 1, expected: 'Äußern', calls: 1 },
    { word: '', chars: 'a', r: 0, p: 1, expected: '', calls: 0 },
  ])('capitalises $word with p=$p at r=$r', ({ word, chars, r, p, expected, calls }) => {
    const rng = scripted(r);
    expect(maybeCapitalize(word, [...chars], rng, p)).toBe(expected);
    expect(rng.calls).toBe(calls);
  });
});

const PLANS = [
  { layout: 'qwertz-de', language: 'de' },
  { layout: 'qwertz-de', language: 'en' },
  { layout: 'qwerty-us', language: 'de' },
  { layout: 'qwerty-us', language: 'en' },
].map((p) => ({
  ...p,
  lessons: buildLessons(layoutById(p.layout), p.language),
  words: wordListFor(p.language),
  model: ngramModelFor(p.language),
}));

describe('generateExercise', () => {
  it('writes the known text for the first English lesson and seed 1', () => {
    const lessons = buildLessons(layoutById('qwerty-us'), 'en');
    const text = generateExercise(lessons[0], WORDS_EN, 120, makeRng(1));
    expect(text).toBe(
      'lads hfgsd all fall half fall lads gl add dad sad all dad dljk kk has ask add half lad gas ddh ask fall ask ad laa kdk sg',
    );
    expect(text).toHaveLength(121);
  });

  describe('spends random numbers at fixed points', () => {
    const fixture = (grams: Record<string, string>): NgramModel => ({ n: 4, note: '', sources: [], grams });
    // Every context has one continuation, so each pseudo-word is "abc" and costs four draws.
    const abc = fixture({ '^^^': 'a1', '^^a': 'b1', '^ab': 'c1', abc: '$1' });
    const fab = fixture({ '^^^': 'f1', '^^f': 'a1', '^fa': 'b1', fab: '$1' });
    const foreign = fixture({ '^^^': 'x1', '^^x': 'y1', '^xy': 'z1', xyz: '$1' });
    const words = ['fa', 'fb', 'fc', 'fd', 'fe', 'ff', 'af', 'bf'];
    const six = lesson('f', 'abcdef');

    it.each([
      {
        name: 'real word from the new-character words',
        l: six,
        r: 0.4,
        model: abc,
        focus: [],
        expected: 'fd',
        calls: 3,
      },
      { name: 'real word from the focus words', l: six, r: 0.3, model: abc, focus: ['a'], expected: 'fa', calls: 3 },
      {
        name: 'real words take 0.7 without a model',
        l: six,
        r: 0.55,
        model: null,
        focus: [],
        expected: 'fe',
        calls: 3,
      },
      {
        name: 'pseudo-word retried eight times for a new character',
        l: six,
        r: 0.55,
        model: abc,
        focus: [],
        expected: 'abc',
        calls: 34,
      },
      {
        name: 'pseudo-word kept at once without the new-character rule',
        l: six,
        r: 0.9,
        model: abc,
        focus: [],
        expected: 'abc',
        calls: 6,
      },
      {
        name: 'random group once the sampler finds nothing',
        l: six,
        r: 0.9,
        model: foreign,
        focus: [],
        expected: 'fffff',
        calls: 13,
      },
      {
        name: 'capital in a capitals lesson',
        l: lesson('F', 'abcdefF'),
        r: 0.3,
        model: abc,
        focus: [],
        expected: 'Fc',
        calls: 3,
      },
      {
        name: 'new capital found in the capitalised pseudo-word',
        l: lesson('F', 'abcdefF'),
        r: 0.55,
        model: fab,
        focus: [],
        expected: 'Fab',
        calls: 7,
      },
      {
        name: 'no capital at 0.2 elsewhere',
        l: lesson('e', 'abcdefF'),
        r: 0.3,
        model: abc,
        focus: [],
        expected: 'fe',
        calls: 4,
      },
      {
        name: 'no model below six lower-case letters',
        l: lesson('e', 'abcde'),
        r: 0.9,
        model: abc,
        focus: [],
        expected: 'eeeee',
        calls: 11,
      },
    ])('$name', ({ l, r, model, focus, expected, calls }) => {
      const rng = scripted(r);
      expect(generateExercise(l, words, 1, rng, model, focus)).toBe(expected);
      expect(rng.calls).toBe(calls);
    });
  });

  it('keeps every text in shape for every lesson of every plan', () => {
    const focusSets = [[], ['k', 'ö', 'x', 'Q', '9']];
    const faults: string[] = [];
    for (const { layout, language, lessons, words, model } of PLANS) {
      for (const l of lessons) {
        const allowed = new Set([...l.chars, ' ']);
        for (const focus of focusSets) {
          for (let seed = 0; seed < 40; seed++) {
            const text = generateExercise(l, words, 120, makeRng(seed * 7919 + l.index), model, focus);
            const parts = text.split(' ');
            const last = parts[parts.length - 1];
            const problems = [
              text.length < 120 && 'too short',
              // The text reaches 120 characters only with its last word.
              text.length - last.length - 1 >= 120 && 'too long',
              parts.some((w) => w.length < 2 || w.length > GeneratorTuning.maxLen) && 'blank or word length',
              [...text].some((ch) => !allowed.has(ch)) && 'foreign character',
            ].filter(Boolean);
            if (problems.length > 0)
              faults.push(
                `${layout}/${language} #${l.index} seed ${seed} [${focus}]: ${problems} in ${JSON.stringify(text)}`,
              );
          }
        }
      }
    }
    expect(faults).toEqual([]);
  });

  it('repeats the same text for the same seed', () => {
    const l = PLANS[0].lessons[5];
    const make = () => generateExercise(l, WORDS_DE, 120, makeRng(42), PLANS[0].model, ['k']);
    expect(make()).toBe(make());
  });

  it('ignores focus characters outside the lesson', () => {
    for (const { lessons, words, model } of PLANS) {
      for (const l of lessons) {
        const plain = generateExercise(l, words, 120, makeRng(l.index + 3), model);
        expect(generateExercise(l, words, 120, makeRng(l.index + 3), model, ['€', '9', 'ẞ'])).toBe(plain);
      }
    }
  });

  it('favours words with focus characters', () => {
    const l = PLANS[0].lessons[6];
    expect(l.newChars).toEqual(['w', 'z']);
    const share = (focus: string[]): number => {
      let hits = 0;
      let total = 0;
      for (let seed = 0; seed < 200; seed++) {
        const parts = generateExercise(l, WORDS_DE, 120, makeRng(seed), PLANS[0].model, focus).split(' ');
        total += parts.length;
        hits += parts.filter((w) => w.includes('k')).length;
      }
      return hits / total;
    };
    expect(share(['k'])).toBeGreaterThan(share([]) * 3);
  });

  it('uses real words only when at least eight are eligible', () => {
    // Random groups have at most five characters, so six-letter words can only come from the list.
    const l = lesson('', 'ab');
    const list = ['aaaaaa', 'bbbbbb', 'ababab', 'bababa', 'aabbaa', 'bbaabb', 'abbbba', 'baaaab'];
    const longWords = (words: string[]): number => {
      let count = 0;
      for (let seed = 0; seed < 50; seed++) {
        count += generateExercise(l, words, 120, makeRng(seed))
          .split(' ')
          .filter((w) => w.length === 6).length;
      }
      return count;
    };
    expect(longWords(list.slice(0, 7))).toBe(0);
    expect(longWords(list)).toBeGreaterThan(0);
  });

  it('leaves real words lower case without a model and capitalises only random groups', () => {
    const plan = PLANS[1]; // qwertz-de with English: a capitals lesson but no model
    const capitals = plan.lessons[plan.lessons.length - 1];
    let capitalised = 0;
    for (let seed = 0; seed < 100; seed++) {
      for (const word of generateExercise(capitals, plan.words, 120, makeRng(seed), plan.model).split(' ')) {
        if (word !== word.toLowerCase()) {
          capitalised++;
          expect(word.length, word).toBeLessThanOrEqual(5);
        }
      }
    }
    expect(capitalised).toBeGreaterThan(0);
  });

  it('capitalises most German words in the capitals lesson', () => {
    const plan = PLANS[0];
    const capitals = plan.lessons[plan.lessons.length - 1];
    let upper = 0;
    let words = 0;
    for (let seed = 0; seed < 100; seed++) {
      for (const word of generateExercise(capitals, plan.words, 120, makeRng(seed), plan.model).split(' ')) {
        words++;
        if (/^\p{Lu}/u.test(word)) upper++;
      }
    }
    expect(upper / words).toBeGreaterThan(0.5);
  });

  it('writes nothing for a lesson without characters or a length of zero', () => {
    expect(generateExercise(lesson('', ''), WORDS_EN, 120, makeRng(1))).toBe('');
    expect(generateExercise(PLANS[0].lessons[0], WORDS_DE, 0, makeRng(1))).toBe('');
  });
});
