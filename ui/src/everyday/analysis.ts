// Everyday keystrokes turned into strokes. The service reports which key went down when, never the
// text, so the analysis cannot know what the user meant: a keystroke that stays counts as a hit; one
// taken back at once and replaced by another character counts as an error on the replacing
// character. Pure computation over plain records, like the trainer core.

import {
  addStroke,
  LAYOUTS,
  TrainerTuning,
  weakest,
  usesModLevels,
  type FingerId,
  type KeyLevel,
  type Layout,
  type LayoutKey,
  type StatsSet,
  type Stroke,
} from '../core';

export interface EverydayTuning {
  /** Longest time from a keystroke to a backspace that still takes that keystroke back. */
  readonly fehlerFensterMs: number;
  /** Longest time from that backspace to the next key that still counts as its replacement. */
  readonly ersatzFensterMs: number;
  /** Fewest strokes of a character before it takes part in a ranking. */
  readonly minSamples: number;
  /** Fewest strokes of a character pair before it takes part in a ranking. */
  readonly minPairSamples: number;
  /** Most characters offered to the exercises. */
  readonly focusChars: number;
  /** Interval of the panel's periodic save. */
  readonly saveEveryMs: number;
}

export const EverydayTuning: EverydayTuning = Object.freeze({
  fehlerFensterMs: 1500,
  ersatzFensterMs: 2000,
  minSamples: 20,
  minPairSamples: 10,
  focusChars: 3,
  saveEveryMs: 15000,
});

// Ranking sizes: the exercises draw on a few more candidates than they keep, since some may lie
// outside the lesson; the tip and the figures look at the top five.
const FOCUS_CANDIDATES = 6;
const TIP_CANDIDATES = 5;
export const TIP_PREFIX = 'Achte auf das ';

/** One captured key press, backspace or break, as the service sends it with "alltag-key". */
export interface AlltagKeyEvent {
  /** "key", "backspace" or "break"; any other kind is taken as a key. */
  kind: string;
  /** Milliseconds on the system's input clock, an unsigned 32-bit counter that wraps around. */
  t: number;
  /** Physical key position (KeyboardEvent `code`); key events only. */
  code?: string;
  shift?: boolean;
  altgr?: boolean;
  caps?: boolean;
  /**
   * The keyboard level the system typed at, numbered as the keyboard tables number them: 1 plain,
   * 2 Shift, 3 the third level (AltGr, on the Neo family Mod3), 4 the third with Shift, 5 the Neo
   * family's Mod4 layer, 6 to 8 combinations of those. When present it settles the level alone:
   * the system has applied Shift, Caps Lock and the level keys already.
   */
  level?: number;
}

export interface Keystroke {
  readonly ch: string;
  readonly t: number;
}

export interface OpenKeystroke extends Keystroke {
  /** Time since the previous counted keystroke, or null when there is none near enough. */
  readonly dt: number | null;
  /** The character before it, for the pair statistics. */
  readonly prev: string | null;
}

export interface DeletedKeystroke extends Keystroke {
  /** Here `t` is the time of the backspace that took the character back. */
  readonly prev: string | null;
}

/** The analyser's memory between events; held in memory only. */
export interface AnalyzerState {
  /** The most recent keystroke counted as a hit. */
  readonly last: Keystroke | null;
  /** The newest keystroke, which a backspace may still take back. */
  readonly open: OpenKeystroke | null;
  /** The character a backspace has just taken back. Never set together with `open`. */
  readonly deleted: DeletedKeystroke | null;
}

export const INITIAL_STATE: AnalyzerState = Object.freeze({ last: null, open: null, deleted: null });

export interface Analysis {
  state: AnalyzerState;
  stroke: Stroke | null;
}

export interface AlltagSummary {
  /** Hits plus errors over all characters. */
  strokes: number;
  /** Share of hits, 0 to 1; 1 without strokes. */
  accuracy: number;
  /** Mean speed from the smoothed intervals, or null without any timing sample. */
  wpm: number | null;
}

/**
 * Milliseconds from `earlier` to `later` on the wrapping 32-bit clock. Across the wrap-around the
 * true gap comes out; an `earlier` that is in fact later gives more than four thousand million,
 * which fails every window.
 */
export function timeDiff(later: number, earlier: number): number {
  return (later - earlier) >>> 0;
}

interface CodeEntry {
  key: LayoutKey;
  /** Caps Lock swaps Shift only on keys whose two levels are a lower- and an upper-case letter. */
  capsApplies: boolean;
  /** The Neo family: AltGr is Mod4, and the third level is Mod3's. */
  modLevels: boolean;
}

// Every event looks up its key and every stroke its finger; the layout's own lookups scan the key
// list each time, which made up most of an event's cost. These tables answer the same questions.
interface KeyTable {
  /** The first key of each code, as the layout's lookups take it. */
  byCode: Map<string, CodeEntry>;
  /** The finger of the first key that has the character on any level. */
  fingerOf: Map<string, FingerId>;
}

const LOWER = /^\p{Ll}$/u;
const UPPER = /^\p{Lu}$/u;

function buildKeyTable(layout: Layout): KeyTable {
  const byCode = new Map<string, CodeEntry>();
  const fingerOf = new Map<string, FingerId>();
  const modLevels = usesModLevels(layout);
  for (const key of layout.keys) {
    if (!byCode.has(key.code)) {
      const capsApplies = LOWER.test(key.normal) && key.shift !== undefined && UPPER.test(key.shift);
      byCode.set(key.code, { key, capsApplies, modLevels });
    }
    for (const char of [key.normal, key.shift, key.altgr, key.mod3]) {
      if (char !== undefined && char !== '' && !fingerOf.has(char)) fingerOf.set(char, key.finger);
    }
  }
  // The fourth layer repeats characters of the lower ones; as in the layout's own lookup, it
  // counts only for characters found nowhere else.
  for (const key of layout.keys) {
    if (key.mod4 !== undefined && !fingerOf.has(key.mod4)) fingerOf.set(key.mod4, key.finger);
  }
  return { byCode, fingerOf };
}

/** A level's character, or null where the key has none. */
function charAt(key: LayoutKey, level: KeyLevel): string | null {
  const char = key[level];
  return char === undefined || char === '' ? null : char;
}

// Keyboard levels by number, for layouts with AltGr and for the Neo family; a level missing here
// (Greek, mathematics, AltGr with Shift) is one the trainer has no character for.
const ALTGR_LEVEL_NUMBERS: readonly (KeyLevel | null)[] = [null, 'normal', 'shift', 'altgr'];
const MOD_LEVEL_NUMBERS: readonly (KeyLevel | null)[] = [null, 'normal', 'shift', 'mod3', null, 'mod4', 'mod4'];

// Built once for the built-in layouts, and at first use for a learner's own layout (a layout object
// lives until its file is loaded anew, so the table goes with it).
const TABLES = new WeakMap<Layout, KeyTable>(LAYOUTS.map((layout) => [layout, buildKeyTable(layout)]));

function keyTable(layout: Layout): KeyTable {
  let table = TABLES.get(layout);
  if (!table) {
    table = buildKeyTable(layout);
    TABLES.set(layout, table);
  }
  return table;
}

function charOf(event: AlltagKeyEvent, table: KeyTable): string | null {
  const entry = typeof event.code === 'string' ? table.byCode.get(event.code) : undefined;
  if (!entry) return null;
  const { key } = entry;
  if (typeof event.level === 'number') {
    const level = (entry.modLevels ? MOD_LEVEL_NUMBERS : ALTGR_LEVEL_NUMBERS)[event.level];
    return level ? charAt(key, level) : null;
  }
  const shift = event.shift === true;
  // AltGr wins over Shift, as on the trainer's own keys; Caps Lock does not reach the AltGr level
  // and leaves digits and punctuation alone. On the Neo family AltGr is the right Mod4.
  if (event.altgr === true) return charAt(key, entry.modLevels ? 'mod4' : 'altgr');
  const shifted = entry.capsApplies && event.caps === true ? !shift : shift;
  return charAt(key, shifted ? 'shift' : 'normal');
}

/** The character a captured key stands for on the layout, or null when the key or level is missing. */
export function charOfKeyEvent(event: AlltagKeyEvent, layout: Layout): string | null {
  return charOf(event, keyTable(layout));
}

// A stroke as the core's makeStroke builds it, with the finger from the table.
function strokeOf(expected: string, typed: string, dtMs: number | null, prev: string | null, table: KeyTable): Stroke {
  const stroke: Stroke = { expected, typed, dtMs, prev };
  const finger = table.fingerOf.get(expected);
  if (finger !== undefined) stroke.finger = finger;
  return stroke;
}

// The open keystroke has stayed: it becomes a hit and the last counted keystroke.
function commit(state: AnalyzerState, table: KeyTable): Analysis {
  const { open } = state;
  if (!open) return { state, stroke: null };
  return {
    state: { last: { ch: open.ch, t: open.t }, open: null, deleted: state.deleted },
    stroke: strokeOf(open.ch, open.ch, open.dt, open.prev, table),
  };
}

/** The state after one more event, and the stroke the event settles, if any. */
export function analyseEvent(
  state: AnalyzerState,
  event: AlltagKeyEvent,
  layout: Layout,
  tuning: EverydayTuning = EverydayTuning,
): Analysis {
  const t = event.t;
  const table = keyTable(layout);
  if (event.kind === 'break') {
    return { state: INITIAL_STATE, stroke: commit(state, table).stroke };
  }
  if (event.kind === 'backspace') {
    const { open } = state;
    if (open && !state.deleted && timeDiff(t, open.t) <= tuning.fehlerFensterMs) {
      return { state: { last: state.last, open: null, deleted: { ch: open.ch, t, prev: open.prev } }, stroke: null };
    }
    // Too late to be a correction, or a second backspace in a row: what it deletes is unknown, so
    // nothing pending is counted and the next key starts afresh.
    return { state: INITIAL_STATE, stroke: null };
  }

  const ch = charOf(event, table);
  if (ch === null) {
    // Enter, Tab, a missing level: the flow of typing ends here as at a break.
    return { state: INITIAL_STATE, stroke: commit(state, table).stroke };
  }

  const { deleted } = state;
  if (deleted) {
    const within = timeDiff(t, deleted.t) <= tuning.ersatzFensterMs;
    const stroke = within && ch !== deleted.ch ? strokeOf(ch, deleted.ch, null, deleted.prev, table) : null;
    return {
      state: { last: state.last, open: { ch, t, dt: null, prev: within ? deleted.prev : null }, deleted: null },
      stroke,
    };
  }

  const committed = commit(state, table);
  const last = committed.state.last;
  const gap = last ? timeDiff(t, last.t) : null;
  const near = gap !== null && gap <= TrainerTuning.outlierMs;
  return {
    state: { last, open: { ch, t, dt: near ? gap : null, prev: near && last ? last.ch : null }, deleted: null },
    stroke: committed.stroke,
  };
}

/** The statistics after the strokes, added in order. */
export function applyStrokes(stats: StatsSet, strokes: readonly Stroke[]): StatsSet {
  let result = stats;
  for (const stroke of strokes) result = addStroke(result, stroke);
  return result;
}

/** Up to three of the lesson's characters that everyday typing shows to be weakest; never the blank. */
export function focusChars(
  stats: StatsSet,
  lessonChars: readonly string[],
  tuning: EverydayTuning = EverydayTuning,
): string[] {
  const allowed = new Set(lessonChars);
  const result: string[] = [];
  const offer = (ch: string) => {
    if (ch !== ' ' && allowed.has(ch) && !result.includes(ch) && result.length < tuning.focusChars) result.push(ch);
  };
  for (const ch of weakest(stats.keys, FOCUS_CANDIDATES, tuning.minSamples)) offer(ch);
  for (const pair of weakest(stats.bigrams, FOCUS_CANDIDATES, tuning.minPairSamples)) {
    offer(pair[0]);
    offer(pair[1]);
  }
  return result;
}

const LETTER = /^\p{L}$/u;

/** The hint shown next to the text cursor: the weakest letter with enough strokes, or null. */
export function tipFor(stats: StatsSet, tuning: EverydayTuning = EverydayTuning): string | null {
  // Punctuation and digits are among the weakest keys often, but the hint reads "das <Buchstabe>".
  const letter = weakest(stats.keys, TIP_CANDIDATES, tuning.minSamples).find((ch) => LETTER.test(ch));
  return letter === undefined ? null : TIP_PREFIX + letter;
}

export function summarize(stats: StatsSet): AlltagSummary {
  let hits = 0;
  let errors = 0;
  let weighted = 0;
  let timedHits = 0;
  for (const stat of Object.values(stats.keys)) {
    hits += stat.hits;
    errors += stat.errors;
    if (stat.ewmaMs !== null) {
      weighted += stat.ewmaMs * stat.hits;
      timedHits += stat.hits;
    }
  }
  const strokes = hits + errors;
  const meanMs = timedHits > 0 ? weighted / timedHits : 0;
  return {
    strokes,
    accuracy: strokes > 0 ? hits / strokes : 1,
    // Five characters to the word.
    wpm: timedHits > 0 && meanMs > 0 ? 60000 / (meanMs * 5) : null,
  };
}
