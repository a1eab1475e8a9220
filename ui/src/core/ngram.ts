// Character 4-gram model of German prose: a count table per three-character context, the
// back-off table summed from it, and the sampler that draws one pseudo-word from the lesson's
// characters.

import { GeneratorTuning, type Rng } from './generator';
import germanModel from './ngram-de.json';

export interface NgramSource {
  readonly id: number;
  readonly author: string;
  readonly title: string;
  readonly died: number;
  readonly words: number;
}

export interface NgramModel {
  readonly n: number;
  readonly note: string;
  readonly sources: readonly NgramSource[];
  /** Context of three characters ("^" for a position before the word) → count string ("e12$3"). */
  readonly grams: Readonly<Record<string, string>>;
}

/** One continuation of a context; "$" is the end of the word. */
export interface BackoffEntry {
  readonly char: string;
  readonly count: number;
}

/** Context of 0 to 3 characters → its continuations, by count descending, then character. */
export type BackoffTable = ReadonlyMap<string, readonly BackoffEntry[]>;

export interface SampleOptions {
  minLen?: number;
  maxLen?: number;
  boost?: ReadonlySet<string>;
}

export const END_OF_WORD = '$';
const START = '^^^';

const GERMAN: NgramModel = germanModel;

/** The text model of a practice language: German only. */
export function ngramModelFor(language: string): NgramModel | null {
  return language === 'de' ? GERMAN : null;
}

/** Reads "e825l552$229" as runs of one character followed by the longest run of digits. */
export function parseCounts(counts: string): BackoffEntry[] {
  const entries: BackoffEntry[] = [];
  let i = 0;
  while (i < counts.length) {
    const char = counts[i++];
    let count = 0;
    let digits = 0;
    for (; i < counts.length; i++, digits++) {
      const d = counts.charCodeAt(i) - 48;
      if (d < 0 || d > 9) break;
      count = count * 10 + d;
    }
    if (digits > 0 && count > 0) entries.push({ char, count });
  }
  return entries;
}

function byCountThenChar(a: BackoffEntry, b: BackoffEntry): number {
  if (a.count !== b.count) return b.count - a.count;
  return a.char < b.char ? -1 : a.char > b.char ? 1 : 0;
}

// The table is large to build and never changes, so each model gets its table once.
const tables = new WeakMap<NgramModel, BackoffTable>();

/** The back-off table of a model, built on the first call and shared by every later one. */
export function buildBackoff(model: NgramModel): BackoffTable {
  const cached = tables.get(model);
  if (cached !== undefined) return cached;
  const table = sumSuffixes(model.grams);
  tables.set(model, table);
  return table;
}

const ZERO = 48;

// The page pays for this at its first German exercise, so the counts are summed into flat
// numeric rows (one slot per character) instead of a map per context, and the count strings
// are read in place rather than through `parseCounts`.
function sumSuffixes(grams: Readonly<Record<string, string>>): BackoffTable {
  const contexts = Object.keys(grams);

  // Slot of each character that occurs in a count string.
  const slotOf = new Map<number, number>();
  const symbols: string[] = [];
  for (const context of contexts) {
    const counts = grams[context];
    for (let i = 0; i < counts.length; i++) {
      const code = counts.charCodeAt(i);
      if (code - ZERO >= 0 && code - ZERO <= 9) continue;
      if (!slotOf.has(code)) {
        slotOf.set(code, symbols.length);
        symbols.push(counts[i]);
      }
    }
  }
  const width = symbols.length;

  const rowOf = new Map<string, number>();
  const rowNames: string[] = [];
  const row = (context: string): number => {
    let index = rowOf.get(context);
    if (index === undefined) {
      index = rowNames.length;
      rowOf.set(context, index);
      rowNames.push(context);
    }
    return index * width;
  };
  const empty = row('');
  const offsets = contexts.map((c) => [row(c), row(c.slice(1)), row(c.slice(2))]);
  const sums = new Float64Array(rowNames.length * width);

  contexts.forEach((context, k) => {
    const [full, two, one] = offsets[k];
    const counts = grams[context];
    let i = 0;
    while (i < counts.length) {
      const slot = slotOf.get(counts.charCodeAt(i++)) as number;
      let count = 0;
      for (let d = counts.charCodeAt(i) - ZERO; i < counts.length && d >= 0 && d <= 9; d = counts.charCodeAt(++i) - ZERO) {
        count = count * 10 + d;
      }
      // Every suffix of the context (3, 2, 1 and 0 characters) receives the same counts.
      sums[full + slot] += count;
      sums[two + slot] += count;
      sums[one + slot] += count;
      sums[empty + slot] += count;
    }
  });

  const table = new Map<string, readonly BackoffEntry[]>();
  rowNames.forEach((context, r) => {
    const list: BackoffEntry[] = [];
    for (let slot = 0; slot < width; slot++) {
      const count = sums[r * width + slot];
      if (count > 0) list.push({ char: symbols[slot], count });
    }
    list.sort(byCountThenChar);
    table.set(context, list);
  });
  return table;
}

const NO_ENTRIES: readonly BackoffEntry[] = [];

/**
 * Draws one lower-case pseudo-word of `minLen` to `maxLen` characters, all from `allowed`, each
 * character following the counts of the longest context suffix that still has an allowed
 * continuation. Returns null when not even the empty context has one. One random number per
 * character drawn (and one for the end).
 */
export function samplePseudoWord(
  table: BackoffTable,
  allowed: ReadonlySet<string>,
  rng: Rng,
  options: SampleOptions = {},
): string | null {
  const minLen = options.minLen ?? GeneratorTuning.minLen;
  const maxLen = options.maxLen ?? GeneratorTuning.maxLen;
  const boost = options.boost;
  const candidates: BackoffEntry[] = [];
  const weights: number[] = [];

  let word = '';
  while (word.length < maxLen) {
    const context = (START + word).slice(-3);
    const mayEnd = word.length >= minLen;
    for (let p = 3; p >= 0 && candidates.length === 0; p--) {
      for (const entry of table.get(context.slice(3 - p)) ?? NO_ENTRIES) {
        if (entry.char === END_OF_WORD ? mayEnd : allowed.has(entry.char)) candidates.push(entry);
      }
    }
    if (candidates.length === 0) return null;

    let total = 0;
    for (const { char, count } of candidates) {
      const weight = boost !== undefined && boost.has(char) ? count * GeneratorTuning.newCharBoost : count;
      weights.push(weight);
      total += weight;
    }
    let r = rng() * total;
    let choice = candidates[candidates.length - 1].char;
    for (let i = 0; i < candidates.length; i++) {
      r -= weights[i];
      if (r < 0) {
        choice = candidates[i].char;
        break;
      }
    }
    candidates.length = 0;
    weights.length = 0;
    if (choice === END_OF_WORD) return word;
    word += choice;
  }
  return word;
}
