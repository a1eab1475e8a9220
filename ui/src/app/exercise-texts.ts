// Where exercise texts come from: the lesson plan and the generator over the language's words,
// text model and sentences. Kept apart from the practice screen so that the page can draw a
// stored exercise before this module, the largest part of the page's script, is loaded.
import {
  buildBackoff,
  fullPlan,
  generateExercise,
  generateExtraExercise,
  isExtraLesson,
  makeRng,
  ngramModelFor,
  sentencesFor,
  spellFor,
  TrainerTuning,
  wordListFor,
} from '../core';
import type { Layout, Lesson } from '../core';

export interface ExerciseTexts {
  /** The letter plan with the lessons after it. */
  plan(layout: Layout, language: string): Lesson[];
  /** The exercise the generator writes for the lesson from this seed and these focus characters. */
  text(lesson: Lesson, layout: Layout, language: string, seed: number, focus: readonly string[]): string;
  /** Builds the language's text model table ahead of its first use. */
  warm(language: string): void;
}

/** Words and sentences per layout and language, spelled for the layout once ("ss" on a board without ß). */
const spelled = new WeakMap<Layout, Map<string, { words: readonly string[]; sentences: readonly string[] }>>();

function textsFor(layout: Layout, language: string): { words: readonly string[]; sentences: readonly string[] } {
  let byLanguage = spelled.get(layout);
  if (!byLanguage) {
    byLanguage = new Map();
    spelled.set(layout, byLanguage);
  }
  let texts = byLanguage.get(language);
  if (!texts) {
    texts = {
      words: wordListFor(language).map((word) => spellFor(word, layout)),
      sentences: sentencesFor(language).map((sentence) => spellFor(sentence, layout)),
    };
    byLanguage.set(language, texts);
  }
  return texts;
}

export const exerciseTexts: ExerciseTexts = {
  plan: fullPlan,
  text(lesson, layout, language, seed, focus) {
    const { words, sentences } = textsFor(layout, language);
    const model = ngramModelFor(language);
    const length = TrainerTuning.exerciseLength;
    const rng = makeRng(seed);
    return isExtraLesson(lesson)
      ? generateExtraExercise(lesson, words, length, rng, model, focus, sentences)
      : generateExercise(lesson, words, length, rng, model, focus);
  },
  warm(language) {
    const model = ngramModelFor(language);
    if (model) buildBackoff(model);
  },
};
