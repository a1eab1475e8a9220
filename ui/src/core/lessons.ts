// The lesson plan: home row first, then letters by frequency in the practice language,
// then the German special letters and the capitals. Computed on demand, never stored.

import type { Layout } from './layouts';
import { TrainerTuning } from './stats';

export interface Lesson {
  index: number;
  /** Characters this lesson introduces. */
  newChars: string[];
  /** Everything practised so far, in the order of introduction. */
  chars: string[];
}

/** The kinds of lessons after the letter plan (see extra-lessons.ts). */
export type ExtraKind = 'digits' | 'symbols' | 'texts';

export interface ExtraLesson extends Lesson {
  kind: ExtraKind;
  /** The name shown in the lesson selector and the overview. */
  title: string;
}

export function isExtraLesson(lesson: Lesson): lesson is ExtraLesson {
  return 'kind' in lesson;
}

const FREQUENCY_ORDER: Readonly<Record<string, string>> = Object.freeze({
  de: 'enisratdhulcgmobwfkzpvjyxqüäöß',
  en: 'etaoinshrdlcumwfgypbvkjxqz',
});

// "ö" is missing on purpose: on the German board it sits in the home row and is taught there.
const UMLAUTS: readonly string[] = ['ä', 'ü', 'ß'];
const GERMAN_LETTERS: readonly string[] = ['ä', 'ö', 'ü', 'ß'];

const LOWER_LETTER = /^\p{Ll}$/u;
const UPPER_LETTER = /^\p{Lu}$/u;

function frequencyOrder(language: string): string {
  return Object.prototype.hasOwnProperty.call(FREQUENCY_ORDER, language)
    ? FREQUENCY_ORDER[language]
    : FREQUENCY_ORDER.en;
}

/** The Shift character of the letter's key when it is a single upper-case letter, else null. */
export function capitalFor(layout: Layout, char: string): string | null {
  const key = layout.keys.find((k) => k.normal === char);
  if (!key || key.shift === undefined) return null;
  return UPPER_LETTER.test(key.shift) ? key.shift : null;
}

export function buildLessons(
  layout: Layout,
  language: string,
  lettersPerLesson: number = TrainerTuning.lettersPerLesson,
): Lesson[] {
  // A group size below one would never use up the letters.
  const perLesson =
    Number.isFinite(lettersPerLesson) && lettersPerLesson >= 1
      ? Math.floor(lettersPerLesson)
      : TrainerTuning.lettersPerLesson;
  const order = frequencyOrder(language);
  const layoutLetters = new Set(
    layout.keys.map((k) => k.normal).filter((c) => LOWER_LETTER.test(c) && order.includes(c)),
  );
  const homeRow = layout.keys
    .filter((k) => k.row === 2 && layoutLetters.has(k.normal) && !UMLAUTS.includes(k.normal))
    .sort((a, b) => a.pos - b.pos)
    .map((k) => k.normal);
  const remaining = Array.from(order).filter(
    (c) => layoutLetters.has(c) && !homeRow.includes(c) && !UMLAUTS.includes(c),
  );

  const lessons: Lesson[] = [];
  const add = (newChars: string[]): void => {
    const before = lessons.length > 0 ? lessons[lessons.length - 1].chars : [];
    lessons.push({ index: lessons.length, newChars, chars: [...before, ...newChars] });
  };

  add(homeRow);
  for (let i = 0; i < remaining.length; i += perLesson) add(remaining.slice(i, i + perLesson));

  const umlauts = UMLAUTS.filter((c) => layoutLetters.has(c));
  if (umlauts.length > 0) add(umlauts);

  if (layout.keys.some((k) => GERMAN_LETTERS.includes(k.normal))) {
    const taught = lessons[lessons.length - 1].chars;
    const capitals = taught
      .map((c) => capitalFor(layout, c))
      .filter((c): c is string => c !== null && !taught.includes(c));
    if (capitals.length > 0) add(capitals);
  }
  return lessons;
}
