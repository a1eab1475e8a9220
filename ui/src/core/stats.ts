// Keystroke statistics per character, per character pair and per finger, and the run summary.
// All updates return new maps and records; arguments are never modified.

import { fingerForChar, type FingerId, type Layout } from './layouts';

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

// Own properties only: a key such as "constructor" must not find Object.prototype members.
function own<T>(map: Record<string, T>, key: string): T | undefined {
  return Object.prototype.hasOwnProperty.call(map, key) ? map[key] : undefined;
}

// Maps stay plain objects, so each update copies the whole map; that copy is the cost of a
// stroke. A copy of a copy gets a new hidden class from the engine every time, so the spread's
// fast path never settles and every spread takes the generic path, which adds the properties one
// by one. That is cheapest up to a hundred or so keys. Beyond it, once enough fields have been
// rewritten, adding a key turns the copy into a hash table, and spreading a hash table costs
// several times as much; building the copy key by key into a hash table from the start avoids
// that cliff. Both copies keep the enumeration order.
const SPREAD_LIMIT = 120;

function withEntry<T>(map: Record<string, T>, key: string, value: T): Record<string, T> {
  const keys = Object.keys(map);
  // A computed key defines an own property, even for "__proto__".
  if (keys.length <= SPREAD_LIMIT) return { ...map, [key]: value };
  const copy: Record<string, T> = {};
  for (let i = 0; i < keys.length; i++) {
    const k = keys[i];
    setOwn(copy, k, k === key ? value : map[k]);
  }
  if (!Object.prototype.hasOwnProperty.call(copy, key)) setOwn(copy, key, value);
  return copy;
}

// An assignment to "__proto__" would set the prototype instead of defining an entry.
function setOwn<T>(map: Record<string, T>, key: string, value: T): void {
  if (key === '__proto__') Object.defineProperty(map, key, { value, writable: true, enumerable: true, configurable: true });
  else map[key] = value;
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
  return withEntry(map, stroke.expected, nextStat(own(map, stroke.expected), correct, stroke.typed, stroke.dtMs, alpha));
}

// Copying whole maps on every stroke costs tens of microseconds once a set holds hundreds of pairs,
// so a set returned by addStroke keeps each map as a chain of versions instead: a version is either
// a plain map (never changed once it is one) or its parent plus one entry. Looking an entry up walks
// at most CHAIN_LIMIT versions; at that depth the chain is folded into a fresh plain map, so the
// copy is paid once per CHAIN_LIMIT strokes rather than once per stroke. Reading a map builds it
// once and keeps it in the version, so later strokes start from it.
const CHAIN_LIMIT = 128;

interface Version {
  /** The whole map of this version, once built; set from the start for one taken over as it is. */
  plain: StatMap | undefined;
  /** Dropped once `plain` is set, so a long history does not stay reachable. */
  parent: Version | undefined;
  readonly key: string;
  readonly value: KeyStat | undefined;
  /** Versions between this one and a plain one when it was made; later folds only shorten it. */
  readonly depth: number;
}

interface Versions {
  readonly keys: Version;
  readonly bigrams: Version;
  readonly fingers: Version;
}

// The versions ride on the set under a symbol that is not enumerable: copies, storage, JSON and
// comparisons see only the three maps. A symbol property costs less than a WeakMap entry, whose
// clean-up makes every collection of short-lived sets slower.
const VERSIONS = Symbol('versions');

function plainVersion(map: StatMap): Version {
  return { plain: map, parent: undefined, key: '', value: undefined, depth: 0 };
}

function lookup(version: Version, key: string): KeyStat | undefined {
  let v = version;
  while (v.plain === undefined) {
    if (v.key === key) return v.value;
    v = v.parent as Version;
  }
  return own(v.plain, key);
}

// Replaying the entries oldest first onto a copy of the plain ancestor gives the order the
// copying updates give: a key keeps the place of its first insertion, integer-like keys sort first.
function materialise(version: Version): StatMap {
  if (version.plain !== undefined) return version.plain;
  const updates: Version[] = [];
  let v = version;
  while (v.plain === undefined) {
    updates.push(v);
    v = v.parent as Version;
  }
  const base = v.plain;
  const keys = Object.keys(base);
  const map: StatMap = {};
  for (let i = 0; i < keys.length; i++) setOwn(map, keys[i], base[keys[i]]);
  for (let i = updates.length - 1; i >= 0; i--) setOwn(map, updates[i].key, updates[i].value as KeyStat);
  version.plain = map;
  version.parent = undefined;
  return map;
}

function withVersion(parent: Version, key: string, value: KeyStat): Version {
  const depth = parent.plain === undefined ? parent.depth + 1 : 1;
  const version: Version = { plain: undefined, parent, key, value, depth };
  if (depth >= CHAIN_LIMIT) materialise(version);
  return version;
}

// An object inheriting from a set reaches both the getter and the versions through its prototype.
function versionsOf(set: object): Versions {
  const versions = (set as { [VERSIONS]?: Versions })[VERSIONS];
  if (versions === undefined) throw new TypeError('not a statistics set');
  return versions;
}

// The maps are enumerable getters, so spreading, cloning, storing or comparing the set reads plain
// maps; the first read of a version builds its map. The getters are shared by all sets and find
// their versions through `this`: getters in an object literal are new closures per set and cost
// several times as much to make.
const readers: Record<keyof Versions, PropertyDescriptor> = {
  keys: { get: function keys(this: object) { return materialise(versionsOf(this).keys); }, enumerable: true, configurable: true },
  bigrams: { get: function bigrams(this: object) { return materialise(versionsOf(this).bigrams); }, enumerable: true, configurable: true },
  fingers: { get: function fingers(this: object) { return materialise(versionsOf(this).fingers); }, enumerable: true, configurable: true },
};

function lazySet(versions: Versions): StatsSet {
  const set = {} as StatsSet;
  Object.defineProperty(set, 'keys', readers.keys);
  Object.defineProperty(set, 'bigrams', readers.bigrams);
  Object.defineProperty(set, 'fingers', readers.fingers);
  // Not enumerable, not writable: the versions of a set never change.
  Object.defineProperty(set, VERSIONS, { value: versions });
  return set;
}

/**
 * The set after one more stroke. The result reads like a plain set; `stats` and every earlier
 * set stay as they are, and each can be continued on its own.
 */
export function addStroke(stats: StatsSet, stroke: Stroke, alpha: number = TrainerTuning.ewmaAlpha): StatsSet {
  const { expected, typed, dtMs, prev, finger } = stroke;
  const correct = typed === expected;
  const from = (stats as { [VERSIONS]?: Versions })[VERSIONS] ?? {
    keys: plainVersion(stats.keys),
    bigrams: plainVersion(stats.bigrams),
    fingers: plainVersion(stats.fingers),
  };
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
  return lazySet({ keys, bigrams, fingers });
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
  candidates.sort(
    (a, b) => accuracyOf(a.stat) - accuracyOf(b.stat) || (b.stat.ewmaMs ?? 0) - (a.stat.ewmaMs ?? 0),
  );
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
