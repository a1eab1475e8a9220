// The lessons after the letter plan: the digits, the layout's punctuation and symbols, and real
// sentences ("Texte"). They continue the plan's numbering; the plan itself stays as it is, so a
// stored lesson index of the plan keeps meaning the same lesson.

import { generateExercise, randomGroup } from './generator';
import { taughtCharacters, type Layout } from './layouts';
import { buildLessons, capitalFor, type ExtraKind, type ExtraLesson, type Lesson } from './lessons';
import type { NgramModel } from './ngram';
import type { Rng } from './random';
import sentenceData from './saetze.json';

export const EXTRA_TITLES: Readonly<Record<ExtraKind, string>> = Object.freeze({
  digits: 'Ziffern',
  symbols: 'Satzzeichen',
  texts: 'Texte',
});

// Punctuation and symbols in the order they are taught, as far as the layout has them. The German
// board's AltGr characters @ and € are in its set; the US board has its own. The Neo family teaches
// the programmer's symbols of its third layer, the brackets first.
const NEO_SYMBOLS = ',.-;:!?"\'()/[]{}<>=+*&@#$%|\\~_^`';
const SYMBOLS: Readonly<Record<string, string>> = Object.freeze({
  'qwertz-de': ',.-;:!?"\'()@€',
  'qwerty-us': ',.-;:!?"\'()/@#$%&*',
  'qwertz-ch': ',.-;:!?"\'()@€',
  'qwertz-ch-fr': ',.-;:!?"\'()@€',
  'dvorak-de': ',.-;:!?"\'()@€',
  'neo2-de': NEO_SYMBOLS,
  'bone-de': NEO_SYMBOLS,
  'koy-de': NEO_SYMBOLS,
  'adnw-de': NEO_SYMBOLS,
});
const DEFAULT_SYMBOLS = ',.-;:!?"\'()';

/** Fewer fitting sentences than this would repeat too soon; the lesson is then left out. */
export const MIN_SENTENCES = 8;

// Shares of the mix, fixed like those of the letter exercises.
const SPECIAL_SHARE = 0.5;
const FOCUS_SHARE = 0.5;
const FOCUS_SENTENCE_CHOICE = 0.4;

const DIGIT = /^[0-9]$/;

const SENTENCES: Readonly<Record<string, readonly string[]>> = Object.freeze({
  de: Object.freeze(sentenceData.de.sentences),
  en: Object.freeze(sentenceData.en.sentences),
});

/** The committed practice sentences of a language; none for other languages. */
export function sentencesFor(language: string): readonly string[] {
  return Object.prototype.hasOwnProperty.call(SENTENCES, language) ? SENTENCES[language] : [];
}

/** True when the layout types every character of the text (blanks included). */
function typedBy(layoutChars: ReadonlySet<string>, text: string): boolean {
  for (const ch of text) if (!layoutChars.has(ch)) return false;
  return true;
}

/** The sentences made only of the given characters and the blank. */
export function sentencesIn(sentences: readonly string[], chars: readonly string[]): string[] {
  const allowed = new Set([...chars, ' ']);
  return sentences.filter((s) => typedBy(allowed, s));
}

/** The lessons that follow the plan's last lesson, numbered on from it. */
export function extraLessons(
  layout: Layout,
  language: string,
  plan: readonly Lesson[],
  sentences: readonly string[] = sentencesFor(language),
): ExtraLesson[] {
  const onLayout = taughtCharacters(layout);
  const lessons: ExtraLesson[] = [];
  let chars = plan.length > 0 ? plan[plan.length - 1].chars : [];
  const add = (kind: ExtraKind, newChars: string[]): void => {
    chars = [...chars, ...newChars];
    lessons.push({ index: plan.length + lessons.length, newChars, chars, kind, title: EXTRA_TITLES[kind] });
  };

  const digits = layout.keys
    .filter((k) => DIGIT.test(k.normal))
    .sort((a, b) => a.row - b.row || a.pos - b.pos)
    .map((k) => k.normal);
  if (digits.length > 0) add('digits', digits);

  const symbolOrder = Object.prototype.hasOwnProperty.call(SYMBOLS, layout.id) ? SYMBOLS[layout.id] : DEFAULT_SYMBOLS;
  const symbols = Array.from(symbolOrder).filter((c) => onLayout.has(c) && !chars.includes(c));
  if (symbols.length > 0) add('symbols', symbols);

  // Sentences start with capitals; a layout whose plan ends before the capitals meets them here.
  const capitals = chars.map((c) => capitalFor(layout, c)).filter((c): c is string => c !== null && !chars.includes(c));
  const textChars = [...chars, ...capitals];
  if (sentencesIn(sentences, textChars).length >= MIN_SENTENCES) add('texts', capitals);
  return lessons;
}

/** The letter plan followed by the lessons after it. */
export function fullPlan(layout: Layout, language: string): Lesson[] {
  const plan = buildLessons(layout, language);
  return [...plan, ...extraLessons(layout, language, plan)];
}

function pick<T>(list: readonly T[], rng: Rng): T {
  return list[Math.floor(rng() * list.length)];
}

/** The new characters in play: half of the time the learner's weak ones among them, when there are any. */
function specialChar(newChars: readonly string[], focus: readonly string[], rng: Rng): string {
  const weak = focus.filter((c) => newChars.includes(c));
  if (weak.length > 0 && rng() < FOCUS_SHARE) return pick(weak, rng);
  return pick(newChars, rng);
}

/** A number of 2 to 5 digits, its digits drawn as in a random letter group. */
function numberFrom(lesson: Lesson, focus: readonly string[], rng: Rng): string {
  const digits = lesson.chars.filter((c) => DIGIT.test(c));
  if (digits.length === 0) return '';
  const weak = focus.filter((c) => digits.includes(c));
  return randomGroup({ index: lesson.index, newChars: weak.length > 0 ? weak : digits, chars: digits }, rng);
}

/** A word dressed with a symbol the way the symbol is written in prose. */
function withSymbol(symbol: string, word: string, next: string, number: string): string {
  switch (symbol) {
    case '"':
    case "'":
      return `${symbol}${word}${symbol}`;
    case '(':
    case ')':
      return `(${word})`;
    case '[':
    case ']':
      return `[${word}]`;
    case '{':
    case '}':
      return `{${word}}`;
    case '<':
    case '>':
      return `<${word}>`;
    case '-':
    case '/':
    case '@':
    case '=':
    case '+':
    case '|':
    case '\\':
    case '~':
    case '_':
    case '^':
      return `${word}${symbol}${next}`;
    case '`':
      return `\`${word}\``;
    case '€':
    case '%':
      return number === '' ? `${word}${symbol}` : `${number} ${symbol}`;
    case '$':
    case '#':
      return `${symbol}${number || word}`;
    case '&':
      return `${word} & ${next}`;
    case '*':
      return `*${word}*`;
    default:
      return `${word}${symbol}`;
  }
}

/**
 * The words of a letter exercise over the lesson's characters without its new ones, as the plan's
 * exercises make them (real words, pseudo-words, groups; weak letters favoured).
 */
function letterWords(
  lesson: Lesson,
  words: readonly string[],
  length: number,
  rng: Rng,
  model: NgramModel | null,
  focus: readonly string[],
): string[] {
  const letters: Lesson = {
    index: lesson.index,
    newChars: [],
    chars: lesson.chars.filter((c) => !lesson.newChars.includes(c)),
  };
  return generateExercise(letters, words, length, rng, model, focus).split(' ');
}

/** Sentences until the text reaches the length, sentences with weak characters favoured. */
function sentenceText(
  lesson: Lesson,
  sentences: readonly string[],
  length: number,
  rng: Rng,
  focus: readonly string[],
): string {
  const fitting = sentencesIn(sentences, lesson.chars);
  if (fitting.length === 0) return '';
  const weak = focus.filter((c) => lesson.chars.includes(c));
  const focused = weak.length > 0 ? fitting.filter((s) => weak.some((c) => s.includes(c))) : [];
  const chosen: string[] = [];
  let running = 0;
  while (running < length) {
    const pool = focused.length > 0 && rng() < FOCUS_SENTENCE_CHOICE ? focused : fitting;
    let sentence = pick(pool, rng);
    // The same sentence twice in a row teaches nothing new; the next one in the list instead.
    if (sentence === chosen[chosen.length - 1] && fitting.length > 1) {
      sentence = fitting[(fitting.indexOf(sentence) + 1) % fitting.length];
    }
    running += (chosen.length > 0 ? 1 : 0) + sentence.length;
    chosen.push(sentence);
  }
  return chosen.join(' ');
}

/**
 * One exercise of a lesson after the plan: digits and symbols mixed into letter words, or real
 * sentences. At least `length` characters, single blanks, only the lesson's characters.
 */
export function generateExtraExercise(
  lesson: ExtraLesson,
  words: readonly string[],
  length: number,
  rng: Rng,
  model: NgramModel | null,
  focus: readonly string[] = [],
  sentences: readonly string[] = [],
): string {
  if (lesson.kind === 'texts') return sentenceText(lesson, sentences, length, rng, focus);
  // Twice the length: a symbol can join two words into one.
  const base = letterWords(lesson, words, 2 * length, rng, model, focus);
  let next = 0;
  const word = () => base[next++ % base.length];
  const out: string[] = [];
  let running = 0;
  while (running < length) {
    let token: string;
    if (rng() < SPECIAL_SHARE) {
      if (lesson.kind === 'digits') {
        token = numberFrom({ ...lesson, chars: lesson.newChars }, focus, rng);
      } else {
        const symbol = specialChar(lesson.newChars, focus, rng);
        token = withSymbol(symbol, word(), word(), numberFrom(lesson, focus, rng));
      }
    } else {
      token = word();
    }
    running += (out.length > 0 ? 1 : 0) + token.length;
    out.push(token);
  }
  return out.join(' ');
}
