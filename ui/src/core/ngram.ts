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
export interface BackoffTable {
  /** Number of contexts: the model's own and all their suffixes, down to the empty one. */
  readonly size: number;
  has(context: string): boolean;
  /** The continuations of a context; undefined for a context that no word reaches. */
  get(context: string): readonly BackoffEntry[] | undefined;
  keys(): IterableIterator<string>;
}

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

// The sums of every context are kept in flat numeric rows; a context's sorted list is made when
// the sampler first asks for it. The page pays for the table at its first German exercise, and
// a text reaches only a few hundred of the six thousand contexts.
class SummedTable implements BackoffTable {
  private readonly lists: (readonly BackoffEntry[] | undefined)[];

  constructor(
    private readonly rowOf: ReadonlyMap<string, number>,
    private readonly sums: Float64Array,
    private readonly symbols: readonly string[],
  ) {
    this.lists = new Array(rowOf.size);
  }

  get size(): number {
    return this.rowOf.size;
  }

  has(context: string): boolean {
    return this.rowOf.has(context);
  }

  get(context: string): readonly BackoffEntry[] | undefined {
    const row = this.rowOf.get(context);
    if (row === undefined) return undefined;
    return (this.lists[row] ??= this.listOf(row));
  }

  keys(): IterableIterator<string> {
    return this.rowOf.keys();
  }

  private listOf(row: number): readonly BackoffEntry[] {
    const width = this.symbols.length;
    const list: BackoffEntry[] = [];
    for (let slot = 0; slot < width; slot++) {
      const count = this.sums[row * width + slot];
      if (count > 0) list.push({ char: this.symbols[slot], count });
    }
    return Object.freeze(list.sort(byCountThenChar));
  }
}

function sumSuffixes(grams: Readonly<Record<string, string>>): BackoffTable {
  const contexts = Object.keys(grams);

  // One slot per character that occurs in a count string (found by the regular-expression
  // engine, which is much faster than a character loop before the code is compiled).
  const symbols = [...new Set(contexts.map((c) => grams[c]).join('').replace(/[0-9]+/g, ''))];
  const slotOf = new Map<number, number>(symbols.map((char, slot) => [char.charCodeAt(0), slot]));
  const width = symbols.length;

  const rowOf = new Map<string, number>();
  const row = (context: string): number => {
    let index = rowOf.get(context);
    if (index === undefined) {
      index = rowOf.size;
      rowOf.set(context, index);
    }
    return index;
  };
  const empty = row('');
  // Rows of each context's three longer suffixes (itself, its last two and its last character).
  const suffixRows = new Int32Array(contexts.length * 3);
  contexts.forEach((context, k) => {
    suffixRows[k * 3] = row(context);
    suffixRows[k * 3 + 1] = row(context.slice(1));
    suffixRows[k * 3 + 2] = row(context.slice(2));
  });
  const sums = new Float64Array(rowOf.size * width);

  for (let k = 0; k < contexts.length; k++) {
    const full = suffixRows[k * 3] * width;
    const two = suffixRows[k * 3 + 1] * width;
    const one = suffixRows[k * 3 + 2] * width;
    const counts = grams[contexts[k]];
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
      sums[empty * width + slot] += count;
    }
  }
  return new SummedTable(rowOf, sums, symbols);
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
