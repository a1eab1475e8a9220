// The second way of practising beside the lesson plan: what the learner really gets wrong
// (confusions), which key pairs slow them down, and texts made for exactly those characters, for a
// chosen set of keys, or cut from a text of their own.

import { realWordsFor, randomGroup } from './generator';
import type { KeyShortcut } from './key-shortcuts';
import type { Layout } from './layouts';
import { buildBackoff, samplePseudoWord, type NgramModel } from './ngram';
import type { Rng } from './random';
import type { KeyStat, StatMap, StatsSet } from './stats';

export type ConfusionSource = 'trainer' | 'alltag';

export interface Confusion {
  source: ConfusionSource;
  /** The character (or, for a pair, the two characters) that should have been typed. */
  expected: string;
  /** What was typed instead, with the pair's first character when `expected` is a pair. */
  typed: string;
  count: number;
  /** Strokes of `expected` the count is taken from. */
  total: number;
}

export const DrillTuning = Object.freeze({
  /** Fewer strokes of a character say nothing about its mistakes yet. */
  minStrokes: 20,
  /** One or two slips are chance, not a habit worth a drill. */
  minConfusions: 3,
  /** A pair is named instead of its character when it holds at least this share of the slips. */
  pairShare: 0.5,
  maxListed: 10,
  /** Strokes a pair needs before its smoothed interval is trusted. */
  minPairStrokes: 10,
  /** Pairs needed before a median of the learner's own tempo means anything. */
  minPairs: 5,
  /** A pair is slow from this factor over the median on. */
  slowFactor: 1.25,
  /** At least this share of a drill's characters (blanks included) comes from the drilled set. */
  drillShare: 0.25,
});

const BLANK = /\s/u;

function strokes(stat: KeyStat): number {
  return stat.hits + stat.errors;
}

/** The single-character confusions of one statistics set, each replaced by its pair where one pair holds most of it. */
function confusionsOf(stats: StatsSet, source: ConfusionSource): Confusion[] {
  const out: Confusion[] = [];
  for (const [expected, stat] of Object.entries(stats.keys)) {
    if (BLANK.test(expected) || strokes(stat) < DrillTuning.minStrokes) continue;
    for (const [typed, count] of Object.entries(stat.confusions)) {
      if (BLANK.test(typed) || count < DrillTuning.minConfusions) continue;
      out.push(pairOrChar(stats.bigrams, { source, expected, typed, count, total: strokes(stat) }));
    }
  }
  return out;
}

// A slip that happens almost only after one character is a habit of the pair ("ie" typed as "ei"),
// and a drill of that pair fixes it better than one of the single characters.
function pairOrChar(bigrams: StatMap, single: Confusion): Confusion {
  let best: Confusion | null = null;
  for (const [pair, stat] of Object.entries(bigrams)) {
    if (pair.length !== 2 || pair[1] !== single.expected || BLANK.test(pair[0])) continue;
    const count = stat.confusions[single.typed] ?? 0;
    if (count < single.count * DrillTuning.pairShare || strokes(stat) < DrillTuning.minStrokes) continue;
    if (best === null || count > best.count) {
      best = { ...single, expected: pair, typed: pair[0] + single.typed, count, total: strokes(stat) };
    }
  }
  return best ?? single;
}

/**
 * The learner's most frequent confusions from the trainer and from everyday typing, those that
 * fixing would help most first: by count, then by share, the trainer's before the everyday's at a
 * tie (its strokes are the learner's latest deliberate practice). At most ten.
 */
export function rankConfusions(trainer: StatsSet | null, alltag: StatsSet | null): Confusion[] {
  const all = [...(trainer ? confusionsOf(trainer, 'trainer') : []), ...(alltag ? confusionsOf(alltag, 'alltag') : [])];
  // Array.prototype.sort is stable: the trainer's entries stay ahead at a full tie.
  all.sort((a, b) => b.count - a.count || b.count / b.total - a.count / a.total);
  return all.slice(0, DrillTuning.maxListed);
}

/** The characters a confusion's drill stresses: the one typed instead and the expected ones. */
export function confusionChars(c: Confusion): string[] {
  return unique([...c.typed, ...c.expected]);
}

export interface SlowPair {
  pair: string;
  ms: number;
  medianMs: number;
}

export function median(values: readonly number[]): number {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = Math.floor(sorted.length / 2);
  return sorted.length % 2 === 1 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
}

/**
 * The pairs whose smoothed interval is slowest against the median of all the learner's timed pairs;
 * only pairs of two typed characters with enough strokes count, and none at all while too few pairs
 * have them. Slowest first, at most ten.
 */
export function slowPairs(bigrams: StatMap): SlowPair[] {
  const timed: { pair: string; ms: number }[] = [];
  for (const [pair, stat] of Object.entries(bigrams)) {
    if ([...pair].length !== 2 || BLANK.test(pair) || stat.ewmaMs === null) continue;
    if (stat.hits < DrillTuning.minPairStrokes) continue;
    timed.push({ pair, ms: stat.ewmaMs });
  }
  if (timed.length < DrillTuning.minPairs) return [];
  const medianMs = median(timed.map((t) => t.ms));
  return timed
    .filter((t) => t.ms >= medianMs * DrillTuning.slowFactor)
    .sort((a, b) => b.ms - a.ms)
    .slice(0, DrillTuning.maxListed)
    .map((t) => ({ ...t, medianMs }));
}

function unique(chars: readonly string[]): string[] {
  return [...new Set(chars)];
}

/** How many characters of the text come from the set. */
export function shareOf(text: string, set: readonly string[]): number {
  if (text.length === 0) return 0;
  const wanted = new Set(set);
  let n = 0;
  for (const ch of text) if (wanted.has(ch)) n += 1;
  return n / [...text].length;
}

/** Whether the word holds every drilled character, two of them at most two places apart. */
function stresses(word: string, drilled: readonly string[], pair: string | null): boolean {
  if (pair !== null) return word.includes(pair);
  if (!drilled.every((c) => word.includes(c))) return false;
  if (drilled.length < 2) return true;
  const chars = [...word];
  for (let i = 0; i < chars.length; i++) {
    if (!drilled.includes(chars[i])) continue;
    for (let j = i + 1; j <= i + 2 && j < chars.length; j++) {
      if (drilled.includes(chars[j]) && chars[j] !== chars[i]) return true;
    }
  }
  return false;
}

export interface DrillRequest {
  /** The characters to stress; a drilled pair is given as its two characters with `pair` set. */
  drilled: readonly string[];
  /** Practised as a sequence ("ja") rather than as characters that are mixed up. */
  pair?: string | null;
  /** What the learner has been taught; drilled characters are allowed besides, as they chose them. */
  taught: readonly string[];
  words: readonly string[];
  length: number;
  model: NgramModel | null;
}

const MIN_DRILL_WORDS = 3;
const DRILL_WORD_CHOICE = 0.5;
const PSEUDO_ATTEMPTS = 12;
/** Words are drawn only while the share stands this far above the floor, so one word cannot sink it. */
const SHARE_MARGIN = 0.05;

/** A short group of the drilled characters side by side ("rt", "trt", "ja"). */
function drillGroup(drilled: readonly string[], pair: string | null, rng: Rng): string {
  if (pair !== null) return rng() < 0.5 ? pair : pair + pair[0];
  const length = 2 + Math.floor(rng() * 2);
  let group = '';
  for (let i = 0; i < length; i++) group += drilled[(i + Math.floor(rng() * drilled.length)) % drilled.length];
  // Both characters side by side is the point of a confusion drill.
  return new Set(group).size < 2 && drilled.length > 1 ? drilled.slice(0, 2).join('') + group.slice(2) : group;
}

/**
 * A drill text: real words and pseudo-words that stress the drilled characters, with short groups
 * of them mixed in whenever the share of drilled characters falls below the floor.
 */
export function drillText(req: DrillRequest, rng: Rng): string {
  const drilled = unique(req.drilled);
  if (drilled.length === 0) return '';
  const pair = req.pair ?? null;
  const allowed = unique([...req.taught, ...drilled]);
  const allowedSet = new Set(allowed);
  const words = realWordsFor(req.words, allowed).filter((w) => stresses(w, drilled, pair));
  const letters = allowed.filter((c) => /^\p{Ll}$/u.test(c)).length;
  const table = req.model !== null && letters >= 6 ? buildBackoff(req.model) : null;
  const boost = new Set(drilled);

  const out: string[] = [];
  let text = '';
  while (text.length < req.length) {
    let word: string | null = null;
    if (shareOf(text, drilled) >= DrillTuning.drillShare + SHARE_MARGIN || text.length === 0) {
      if (words.length >= MIN_DRILL_WORDS && rng() < DRILL_WORD_CHOICE) {
        word = words[Math.floor(rng() * words.length)];
        // The same word twice in a row reads as a stutter; a pseudo-word takes its place.
        if (word === out[out.length - 1]) word = null;
      }
      if (word === null && table !== null) {
        for (let attempt = 0; attempt < PSEUDO_ATTEMPTS && word === null; attempt++) {
          const drawn = samplePseudoWord(table, allowedSet, rng, { boost });
          if (drawn !== null && stresses(drawn, drilled, pair)) word = drawn;
        }
      }
    }
    out.push(word ?? drillGroup(drilled, pair, rng));
    text = out.join(' ');
  }
  // The last word may have pulled the share under the floor.
  while (shareOf(text, drilled) < DrillTuning.drillShare) {
    out.push(drillGroup(drilled, pair, rng));
    text = out.join(' ');
  }
  return text;
}

/** A text made only of the chosen keys: words where they allow words, pseudo-words and groups otherwise. */
export function keySetText(
  keys: readonly string[],
  words: readonly string[],
  length: number,
  rng: Rng,
  model: NgramModel | null,
): string {
  const chars = unique(keys).filter((c) => !BLANK.test(c));
  if (chars.length === 0) return '';
  const set = new Set(chars);
  const real = realWordsFor(words, chars);
  const letters = chars.filter((c) => /^\p{Ll}$/u.test(c)).length;
  const table = model !== null && letters >= 6 ? buildBackoff(model) : null;
  const lesson = { index: 0, newChars: [], chars };
  const out: string[] = [];
  let running = 0;
  while (running < length) {
    let word: string | null = null;
    const pick = rng();
    if (real.length >= MIN_DRILL_WORDS && pick < 0.6) word = real[Math.floor(rng() * real.length)];
    else if (table !== null && pick < 0.85) word = samplePseudoWord(table, set, rng);
    word ??= randomGroup(lesson, rng);
    running += word.length + (out.length > 0 ? 1 : 0);
    out.push(word);
  }
  return out.join(' ');
}

const PUNCTUATION = /^[-.,;:!?'"()]$/u;
const LETTER = /^\p{L}$/u;

/** The characters of a shortcut on the layout, without Shift: the keys as they are first typed. */
export function shortcutKeys(layout: Layout, shortcut: KeyShortcut): string[] {
  const letterRows = layout.keys.filter((k) => k.row >= 1 && k.row <= 3);
  switch (shortcut) {
    case 'links':
      return letterRows.filter((k) => k.finger.startsWith('L') && LETTER.test(k.normal)).map((k) => k.normal);
    case 'rechts':
      return letterRows.filter((k) => k.finger.startsWith('R') && LETTER.test(k.normal)).map((k) => k.normal);
    case 'grundreihe':
      return layout.keys.filter((k) => k.row === 2 && LETTER.test(k.normal)).map((k) => k.normal);
    case 'ziffern':
      return layout.keys.filter((k) => /^[0-9]$/.test(k.normal)).map((k) => k.normal);
    case 'satzzeichen':
      return unique(layout.keys.flatMap((k) => [k.normal, k.shift ?? '']).filter((c) => PUNCTUATION.test(c)));
  }
}

/** Every character the layout types, blanks included. */
export function layoutCharSet(layout: Layout): Set<string> {
  const chars = new Set<string>();
  for (const key of layout.keys) {
    chars.add(key.normal);
    if (key.shift !== undefined) chars.add(key.shift);
    if (key.altgr !== undefined) chars.add(key.altgr);
  }
  return chars;
}

/** The characters of a typed key field that the layout has, each once, blanks and commas between them ignored where they separate. */
export function parseKeyField(field: string, layout: Layout): { keys: string[]; unknown: string[] } {
  const on = layoutCharSet(layout);
  const keys: string[] = [];
  const unknown: string[] = [];
  for (const ch of field) {
    if (BLANK.test(ch)) continue;
    if (on.has(ch)) keys.push(ch);
    else unknown.push(ch);
  }
  return { keys: unique(keys), unknown: unique(unknown) };
}

// ---------------------------------------------------------------------------------------------
// An own text.

/** Plain forms of characters that prose uses and keyboards often lack. */
const PLAIN_FORMS: Readonly<Record<string, string>> = Object.freeze({
  '„': '"',
  '“': '"',
  '”': '"',
  '«': '"',
  '»': '"',
  '‚': "'",
  '‘': "'",
  '’': "'",
  '‹': "'",
  '›': "'",
  '–': '-',
  '—': '-',
  '‐': '-',
  '−': '-',
  '…': '...',
  ﬀ: 'ff',
  ﬁ: 'fi',
  ﬂ: 'fl',
  ﬃ: 'ffi',
  ﬄ: 'ffl',
  ﬅ: 'st',
  ﬆ: 'st',
});

export type OffLayoutChoice = 'replace' | 'omit';

export interface OffLayoutChar {
  char: string;
  /** Its plain form on the layout, or null when it has none and is left out either way. */
  plain: string | null;
  count: number;
}

/** The characters of the text the layout cannot type, in order of their first appearance. */
export function offLayoutChars(text: string, layout: Layout): OffLayoutChar[] {
  const on = layoutCharSet(layout);
  const found = new Map<string, OffLayoutChar>();
  for (const ch of text) {
    if (BLANK.test(ch) || on.has(ch)) continue;
    const entry = found.get(ch);
    if (entry) {
      entry.count += 1;
      continue;
    }
    const plainForm = Object.prototype.hasOwnProperty.call(PLAIN_FORMS, ch) ? PLAIN_FORMS[ch] : null;
    const plain = plainForm !== null && [...plainForm].every((c) => on.has(c)) ? plainForm : null;
    found.set(ch, { char: ch, plain, count: 1 });
  }
  return [...found.values()];
}

/**
 * The text as the layout can type it: every run of white space (line breaks and empty lines
 * included) one blank, each character off the layout replaced by its plain form or left out.
 */
export function typeableText(text: string, layout: Layout, choice: OffLayoutChoice): string {
  const on = layoutCharSet(layout);
  const plain = new Map(offLayoutChars(text, layout).map((c) => [c.char, c.plain]));
  let out = '';
  for (const ch of text) {
    if (BLANK.test(ch)) out += ' ';
    else if (on.has(ch)) out += ch;
    else if (choice === 'replace') out += plain.get(ch) ?? '';
  }
  return out.replace(/ {2,}/g, ' ').trim();
}

/**
 * Consecutive sections of about `length` characters, cut at blanks: a section ends before the
 * word that would take it past the length. A word longer than a whole section stands alone.
 */
export function cutSections(text: string, length: number): string[] {
  const sections: string[] = [];
  let current = '';
  for (const word of text.split(' ')) {
    if (word === '') continue;
    if (current !== '' && current.length + 1 + word.length > length) {
      sections.push(current);
      current = '';
    }
    current = current === '' ? word : `${current} ${word}`;
  }
  if (current !== '') sections.push(current);
  return sections;
}
