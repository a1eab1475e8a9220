// Exercise texts: real words, pseudo-words from the n-gram model and random letter groups, all
// drawn from one seeded random source so that a seed determines the text completely. The random
// source is called at fixed points in a fixed order; changing either changes every stored seed's text.

import type { Lesson } from './lessons';
import { buildBackoff, samplePseudoWord, SamplerDefaults, type NgramModel } from './ngram';
import type { Rng } from './random';

export const GeneratorTuning = Object.freeze({
  minLen: SamplerDefaults.minLen,
  maxLen: SamplerDefaults.maxLen,
  minLetters: 6,
  realWordShare: 0.5,
  newCharBoost: SamplerDefaults.newCharBoost,
  attempts: 8,
});

// Fixed choices of the text mix; they shape every generated text, so they are not tunable.
const REAL_WORD_SHARE_WITHOUT_MODEL = 0.7;
const MIN_ELIGIBLE_WORDS = 8;
const FOCUS_WORD_CHOICE = 0.4;
const NEW_CHAR_WORD_CHOICE = 0.6;
const PSEUDO_NEEDS_NEW_CHAR = 0.6;
const CAPITALIZE_IN_CAPITAL_LESSON = 0.7;
const CAPITALIZE_OTHERWISE = 0.2;
const NEW_CHAR_SHARE_IN_GROUPS = 0.5;

/** The words, in list order, longer than one character and made only of the given characters. */
export function realWordsFor(words: readonly string[], characters: readonly string[]): string[] {
  const allowed = new Set(characters);
  return words.filter((word) => word.length > 1 && everyCharIn(word, allowed));
}

/** A group of 2 to 5 of the lesson's characters, half of them from its new characters. */
export function randomGroup(lesson: Lesson, rng: Rng): string {
  const length = 2 + Math.floor(rng() * 4);
  let group = '';
  for (let i = 0; i < length; i++) {
    let pool = lesson.chars;
    if (lesson.newChars.length > 0 && rng() < NEW_CHAR_SHARE_IN_GROUPS) pool = lesson.newChars;
    group += pool[Math.floor(rng() * pool.length)];
  }
  return group;
}

/**
 * Capitalises the first character with the given probability, but only where its capital is a
 * single character of the lesson; otherwise no random number is spent ("ß" has the two-character
 * capital "SS" and therefore stays as it is).
 */
export function maybeCapitalize(word: string, characters: readonly string[], rng: Rng, probability: number): string {
  if (word.length === 0) return word;
  const first = word[0];
  const upper = first.toUpperCase();
  if (upper.length !== 1 || upper === first || !characters.includes(upper)) return word;
  return rng() < probability ? upper + word.slice(1) : word;
}

const LOWER_CASE = /^\p{Ll}$/u;
const UPPER_CASE = /^\p{Lu}$/u;

function everyCharIn(word: string, set: ReadonlySet<string>): boolean {
  for (const ch of word) if (!set.has(ch)) return false;
  return true;
}

function someCharIn(word: string, set: ReadonlySet<string>): boolean {
  for (const ch of word) if (set.has(ch)) return true;
  return false;
}

/**
 * One exercise text for the lesson: words joined by single blanks until at least `length`
 * characters stand. `focus` characters outside the lesson are ignored.
 */
export function generateExercise(
  lesson: Lesson,
  words: readonly string[],
  length: number,
  rng: Rng,
  model: NgramModel | null = null,
  focus: readonly string[] = [],
): string {
  const chars = lesson.chars;
  // A lesson without characters could only produce empty words, and the loop would never end.
  if (chars.length === 0) return '';
  const charSet = new Set(chars);
  const newSet = new Set(lesson.newChars);

  const eligible = realWordsFor(words, chars);
  const realPossible = eligible.length >= MIN_ELIGIBLE_WORDS;
  const letters = chars.filter((c) => LOWER_CASE.test(c)).length;
  const table = model !== null && letters >= GeneratorTuning.minLetters ? buildBackoff(model) : null;
  const focusChars = focus.filter((c) => charSet.has(c));
  const focusSet = new Set(focusChars);
  const boost = new Set([...lesson.newChars, ...focusChars]);
  const capitalLesson = lesson.newChars.some((c) => UPPER_CASE.test(c));
  const capitalP = capitalLesson ? CAPITALIZE_IN_CAPITAL_LESSON : CAPITALIZE_OTHERWISE;
  const realShare = table !== null ? GeneratorTuning.realWordShare : REAL_WORD_SHARE_WITHOUT_MODEL;
  const newCharWords = eligible.filter((w) => someCharIn(w, newSet));
  const focusWords = focusSet.size > 0 ? eligible.filter((w) => someCharIn(w, focusSet)) : [];
  const sampler = {
    minLen: GeneratorTuning.minLen,
    maxLen: GeneratorTuning.maxLen,
    boost,
  };

  const out: string[] = [];
  let running = 0;
  while (running < length) {
    let word: string;
    if (realPossible && rng() < realShare) {
      let list = eligible;
      if (focusWords.length > 0 && rng() < FOCUS_WORD_CHOICE) list = focusWords;
      else if (newCharWords.length > 0 && rng() < NEW_CHAR_WORD_CHOICE) list = newCharWords;
      word = list[Math.floor(rng() * list.length)];
      if (table !== null) word = maybeCapitalize(word, chars, rng, capitalP);
    } else if (table !== null) {
      const needsNew = lesson.newChars.length > 0 && rng() < PSEUDO_NEEDS_NEW_CHAR;
      let candidate: string | null = null;
      for (let attempt = 0; attempt < GeneratorTuning.attempts; attempt++) {
        const drawn = samplePseudoWord(table, charSet, rng, sampler);
        if (drawn === null) continue;
        candidate = maybeCapitalize(drawn, chars, rng, capitalP);
        if (!needsNew || someCharIn(candidate, newSet)) break;
      }
      word = candidate ?? randomGroup(lesson, rng);
    } else {
      word = randomGroup(lesson, rng);
    }
    running += word.length + (out.length > 0 ? 1 : 0);
    out.push(word);
  }
  return out.join(' ');
}
