// Keystroke statistics per character, per character pair and per finger, and the run summary.
// All updates return new maps and records; arguments are never modified.

import { fingerForChar, type FingerId, type Layout } from './layouts';
import { lookup, own, versionedRecord, versionsOf, withEntry, withVersion } from './versioned-map';

/** The trainer's constant set. */
export interface TrainerTuning {
  /** Longest interval (inclusive, ms) that still counts as a timing sample; longer ones are pauses. */
  readonly outlierMs: number;
  readonly ewmaAlpha: number;
  readonly raiseAccuracy: number;
  readonly lowerAccuracy: number;
  readonly stableRunsToRaise: number;
  readonly raiseFactor: number;
  readonly lowerFactor: number;
  readonly startWpm: number;
  readonly minWpm: number;
  readonly maxWpm: number;
  readonly passAccuracy: number;
  readonly lettersPerLesson: number;
  readonly exerciseLength: number;
}

export const TrainerTuning: TrainerTuning = Object.freeze({
  outlierMs: 2000,
  ewmaAlpha: 0.3,
  raiseAccuracy: 0.97,
  lowerAccuracy: 0.92,
  stableRunsToRaise: 3,
  raiseFactor: 0.06,
  lowerFactor: 0.06,
  startWpm: 15,
  minWpm: 5,
  maxWpm: 200,
  passAccuracy: 0.95,
  lettersPerLesson: 2,
  exerciseLength: 120,
});

export interface Stroke {
  expected: string;
  /** Correct when equal to `expected`. */
  typed: string;
  /** Milliseconds since the previous keystroke; null for the first one. */
  dtMs: number | null;
  /** Character before `expected` in the text; null at the first position. */
  prev: string | null;
  /** Absent when `expected` is on no key of the layout. */
  finger?: FingerId;
}

export interface KeyStat {
  hits: number;
  errors: number;
  ewmaMs: number | null;
  /** Typed character → how often it was typed in place of this entry's character. */
  confusions: Record<string, number>;
}

/** Plain objects: integer-like keys enumerate first, the rest in insertion order. */
export type StatMap = Record<string, KeyStat>;

export interface StatsSet {
  keys: StatMap;
  bigrams: StatMap;
  fingers: StatMap;
}

export interface RunSummary {
  chars: number;
  errors: number;
  durationMs: number;
  accuracy: number;
  wpm: number;
}

function isTimed(dtMs: number | null): dtMs is number {
  return typeof dtMs === 'number' && dtMs > 0 && dtMs <= TrainerTuning.outlierMs;
}

export function emptyKeyStat(): KeyStat {
  return { hits: 0, errors: 0, ewmaMs: null, confusions: {} };
}

export function emptyStats(): StatsSet {
  return { keys: {}, bigrams: {}, fingers: {} };
}

export function makeStroke(
  expected: string,
  typed: string,
  dtMs: number | null,
  prev: string | null,
  layout: Layout,
): Stroke {
  const finger = fingerForChar(expected, layout);
  const stroke: Stroke = { expected, typed, dtMs, prev };
  if (finger !== null) stroke.finger = finger;
  return stroke;
}

/** The same stroke filed under another key (a pair or a finger), keeping its correctness. */
export function rekeyStroke(stroke: Stroke, key: string): Stroke {
  const correct = stroke.typed === stroke.expected;
  return { ...stroke, expected: key, typed: correct ? key : stroke.typed };
}

// The entry after one more stroke. A correct stroke leaves the confusions as they are, so the new
// entry shares the old entry's confusion map: neither is ever changed in place.
function nextStat(
  old: KeyStat | undefined,
  correct: boolean,
  typed: string,
  dtMs: number | null,
  alpha: number,
): KeyStat {
  if (old === undefined) {
    if (correct) return { hits: 1, errors: 0, ewmaMs: isTimed(dtMs) ? dtMs : null, confusions: {} };
    return { hits: 0, errors: 1, ewmaMs: null, confusions: withEntry({}, typed, 1) };
  }
  if (correct) {
    let ewmaMs = old.ewmaMs;
    if (isTimed(dtMs)) ewmaMs = ewmaMs === null ? dtMs : alpha * dtMs + (1 - alpha) * ewmaMs;
    return { hits: old.hits + 1, errors: old.errors, ewmaMs, confusions: old.confusions };
  }
  const confusions = withEntry(old.confusions, typed, (own(old.confusions, typed) ?? 0) + 1);
  return { hits: old.hits, errors: old.errors + 1, ewmaMs: old.ewmaMs, confusions };
}

export function recordStroke(map: StatMap, stroke: Stroke, alpha: number = TrainerTuning.ewmaAlpha): StatMap {
  const correct = stroke.typed === stroke.expected;
  return withEntry(
    map,
    stroke.expected,
    nextStat(own(map, stroke.expected), correct, stroke.typed, stroke.dtMs, alpha),
  );
}

const STAT_MAPS = ['keys', 'bigrams', 'fingers'] as const;

/**
 * The set after one more stroke. The result reads like a plain set; `stats` and every earlier
 * set stay as they are, and each can be continued on its own. Its maps are versions that are
 * copied only when read (or every so many strokes), so a stroke costs the same on a large set.
 */
export function addStroke(stats: StatsSet, stroke: Stroke, alpha: number = TrainerTuning.ewmaAlpha): StatsSet {
  const { expected, typed, dtMs, prev, finger } = stroke;
  const correct = typed === expected;
  const from = versionsOf<keyof StatsSet, KeyStat>(stats, STAT_MAPS);
  // A pair or finger entry counts the stroke with its correctness; a wrong stroke's confusion is
  // filed under the typed character, as in the character's own entry.
  const keys = withVersion(from.keys, expected, nextStat(lookup(from.keys, expected), correct, typed, dtMs, alpha));
  let bigrams = from.bigrams;
  if (prev) {
    const pair = prev + expected;
    bigrams = withVersion(bigrams, pair, nextStat(lookup(bigrams, pair), correct, typed, dtMs, alpha));
  }
  let fingers = from.fingers;
  if (finger) fingers = withVersion(fingers, finger, nextStat(lookup(fingers, finger), correct, typed, dtMs, alpha));
  return versionedRecord({ keys, bigrams, fingers });
}

/** 1 for a missing entry or one without strokes. */
export function accuracyOf(stat: KeyStat | null | undefined): number {
  if (!stat) return 1;
  const total = stat.hits + stat.errors;
  return total > 0 ? stat.hits / total : 1;
}

export function summarizeRun(strokes: readonly Stroke[]): RunSummary {
  let chars = 0;
  let durationMs = 0;
  for (const s of strokes) {
    if (s.typed === s.expected) chars += 1;
    // Pauses and wrong strokes are part of the run's duration; only the first stroke has no interval.
    if (s.dtMs !== null) durationMs += s.dtMs;
  }
  const errors = strokes.length - chars;
  return {
    chars,
    errors,
    durationMs,
    accuracy: strokes.length > 0 ? chars / strokes.length : 1,
    // (chars / 5) / (durationMs / 60000), written with one division to avoid rounding noise.
    wpm: durationMs > 0 ? (chars * 12000) / durationMs : 0,
  };
}

/** Keys of the weakest entries: lowest accuracy first, then slowest; ties keep the map order. */
export function weakest(map: StatMap, count = 5, minSamples = 5): string[] {
  const candidates = Object.keys(map)
    .map((key) => ({ key, stat: map[key] }))
    .filter(({ stat }) => stat.hits + stat.errors >= minSamples);
  // Array.prototype.sort is stable, so equal entries stay in map order.
  candidates.sort((a, b) => accuracyOf(a.stat) - accuracyOf(b.stat) || (b.stat.ewmaMs ?? 0) - (a.stat.ewmaMs ?? 0));
  return candidates.slice(0, Math.max(0, count)).map(({ key }) => key);
}

/** Rebuilds per-finger entries from per-character ones; confusions are not carried over. */
export function fingerStatsFromKeys(keys: StatMap, layout: Layout): StatMap {
  let fingers: StatMap = {};
  for (const [char, stat] of Object.entries(keys)) {
    const finger = fingerForChar(char, layout);
    if (finger === null) continue;
    const run = own(fingers, finger) ?? emptyKeyStat();
    let ewmaMs: number | null;
    if (run.ewmaMs === null) ewmaMs = stat.ewmaMs;
    else if (stat.ewmaMs === null) ewmaMs = run.ewmaMs;
    else ewmaMs = (run.ewmaMs * run.hits + stat.ewmaMs * stat.hits) / (run.hits + stat.hits || 1);
    fingers = withEntry(fingers, finger, {
      hits: run.hits + stat.hits,
      errors: run.errors + stat.errors,
      ewmaMs,
      confusions: {},
    });
  }
  return fingers;
}
