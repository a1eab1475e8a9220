// Character 4-gram model of German prose: a count table per three-character context, the
// back-off table summed from it, and the sampler that draws one pseudo-word from the lesson's
// characters.

import germanModel from './ngram-de.json';
import type { Rng } from './random';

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

/** The sampler's bounds and boost when the caller gives none; the generator uses the same. */
export const SamplerDefaults = Object.freeze({
  minLen: 3,
  maxLen: 10,
  /** Weight factor of a boosted character's counts. */
  newCharBoost: 3,
});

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

// The table is built at the first German exercise, before the engine has compiled any of this
// code, so the build is written for the interpreter: one pass over the count strings without
// regular expressions or substrings, symbol slots found through a typed array, and no summing for
// the model's own contexts. A three-character context of the model is the only context ending in
// itself, so its list is its own count string, read when the sampler first asks for it; only
// the shorter suffixes are summed, in flat numeric rows (about 700 of them instead of 6,400).
class SummedTable implements BackoffTable {
  private readonly lists: (readonly BackoffEntry[] | undefined)[];
  private readonly ownLists = new Map<string, readonly BackoffEntry[]>();

  constructor(
    private readonly grams: Readonly<Record<string, string>>,
    /** Whether the model's contexts are listed from their own count strings rather than summed. */
    private readonly direct: boolean,
    /** Every context of the table in its order: each model context followed by its new suffixes. */
    private readonly order: readonly string[],
    private readonly rowOf: ReadonlyMap<string, number>,
    private readonly sums: Float64Array,
    private readonly width: number,
    private readonly symbols: readonly string[],
  ) {
    this.lists = new Array(rowOf.size);
  }

  get size(): number {
    return this.order.length;
  }

  has(context: string): boolean {
    return this.rowOf.has(context) || this.isOwn(context);
  }

  get(context: string): readonly BackoffEntry[] | undefined {
    const row = this.rowOf.get(context);
    if (row !== undefined) return (this.lists[row] ??= this.listOf(row));
    if (!this.isOwn(context)) return undefined;
    let list = this.ownLists.get(context);
    if (list === undefined) {
      list = ownList(this.grams[context]);
      this.ownLists.set(context, list);
    }
    return list;
  }

  keys(): IterableIterator<string> {
    return this.order.values();
  }

  private isOwn(context: string): boolean {
    return this.direct && context.length === 3 && Object.prototype.hasOwnProperty.call(this.grams, context);
  }

  private listOf(row: number): readonly BackoffEntry[] {
    const list: BackoffEntry[] = [];
    for (let slot = 0; slot < this.symbols.length; slot++) {
      const count = this.sums[row * this.width + slot];
      if (count > 0) list.push({ char: this.symbols[slot], count });
    }
    return Object.freeze(list.sort(byCountThenChar));
  }
}

// One context's list from its count string, read as the summing pass reads it: a character
// listed twice gets the sum of its runs, and a digit is no character.
function ownList(counts: string): readonly BackoffEntry[] {
  const summed: { char: string; count: number }[] = [];
  for (const { char, count } of parseCounts(counts)) {
    if (char >= '0' && char <= '9') continue;
    const entry = summed.find((e) => e.char === char);
    if (entry !== undefined) entry.count += count;
    else summed.push({ char, count });
  }
  return Object.freeze(summed.sort(byCountThenChar));
}

// Slots of the characters met in count strings: a typed array for the first 256 codes (all of
// German), a map for any other. A digit gets no slot: it cannot be a run's character, and a run
// that starts with one in a damaged string is left out.
const NO_SLOT = -2;

class Slots {
  readonly symbols: string[] = [];
  private readonly low = new Int32Array(256).fill(-1).fill(NO_SLOT, ZERO, ZERO + 10);
  private readonly high = new Map<number, number>();

  of(code: number): number {
    const slot = code < 256 ? this.low[code] : (this.high.get(code) ?? -1);
    return slot === -1 ? this.add(code) : slot;
  }

  private add(code: number): number {
    const slot = this.symbols.length;
    this.symbols.push(String.fromCharCode(code));
    if (code < 256) this.low[code] = slot;
    else this.high.set(code, slot);
    return slot;
  }
}

function sumSuffixes(grams: Readonly<Record<string, string>>): BackoffTable {
  const contexts = Object.keys(grams);
  const n = contexts.length;
  // With contexts of other lengths a model context could also be another one's suffix, so then
  // every context is summed into rows like its suffixes.
  let direct = true;
  for (let k = 0; k < n && direct; k++) direct = contexts[k].length === 3;

  const order: string[] = [''];
  const rowOf = new Map<string, number>([['', 0]]);
  const row = (context: string): number => {
    let index = rowOf.get(context);
    if (index === undefined) {
      index = rowOf.size;
      rowOf.set(context, index);
      order.push(context);
    }
    return index;
  };
  // Rows of each context's three longer suffixes (itself, its last two and its last character);
  // -1 for a model context that is listed from its own count string.
  const suffixRows = new Int32Array(n * 3);
  for (let k = 0; k < n; k++) {
    const context = contexts[k];
    if (direct) {
      order.push(context);
      suffixRows[k * 3] = -1;
    } else {
      suffixRows[k * 3] = row(context);
    }
    suffixRows[k * 3 + 1] = row(context.slice(1));
    suffixRows[k * 3 + 2] = row(context.slice(2));
  }

  const slots = new Slots();
  let width = 32;
  let sums: Float64Array = new Float64Array(rowOf.size * width);
  for (let k = 0; k < n; k++) {
    const full = suffixRows[k * 3];
    const two = suffixRows[k * 3 + 1];
    const one = suffixRows[k * 3 + 2];
    const counts = grams[contexts[k]];
    const length = counts.length;
    let i = 0;
    while (i < length) {
      const slot = slots.of(counts.charCodeAt(i++));
      if (slot === width) {
        sums = widened(sums, width, width * 2);
        width *= 2;
      }
      let count = 0;
      for (let d = counts.charCodeAt(i) - ZERO; i < length && d >= 0 && d <= 9; d = counts.charCodeAt(++i) - ZERO) {
        count = count * 10 + d;
      }
      if (slot === NO_SLOT) continue;
      // Every suffix of the context (3, 2, 1 and 0 characters) receives the same counts.
      if (full >= 0) sums[full * width + slot] += count;
      sums[two * width + slot] += count;
      sums[one * width + slot] += count;
      sums[slot] += count;
    }
  }
  return new SummedTable(grams, direct, order, rowOf, sums, width, slots.symbols);
}

function widened(sums: Float64Array, width: number, wider: number): Float64Array {
  const rows = sums.length / width;
  const out = new Float64Array(rows * wider);
  for (let r = 0; r < rows; r++) out.set(sums.subarray(r * width, (r + 1) * width), r * wider);
  return out;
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
  const minLen = options.minLen ?? SamplerDefaults.minLen;
  const maxLen = options.maxLen ?? SamplerDefaults.maxLen;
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
      const weight = boost !== undefined && boost.has(char) ? count * SamplerDefaults.newCharBoost : count;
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
