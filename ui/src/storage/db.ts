// The trainer's persistent records: progress and everyday statistics per layout, and the history of
// finished runs; how stored records are read back, and what each upgrade of the database changes.

import { fingerStatsFromKeys, initialTempo, layoutById } from '../core';
import type { KeyStat, KeyTempo, StatMap, StatsSet, TempoMap } from '../core';

export const DB_NAME = 'tastora';
export const DB_VERSION = 3;

export const STORE_KV = 'kv';
export const STORE_HISTORY = 'history';
export const STORE_PROGRESS = 'progress';
export const STORE_ALLTAG = 'alltag';

/** The stores that export, import and wipe replace as a whole. */
export type DataStore = typeof STORE_PROGRESS | typeof STORE_HISTORY | typeof STORE_ALLTAG;

export interface ProgressRecord {
  schema: 2;
  layoutId: string;
  keys: StatMap;
  bigrams: StatMap;
  fingers: StatMap;
  keyTempo: TempoMap;
}

export interface AlltagRecord {
  layoutId: string;
  updatedAt: number;
  keys: StatMap;
  bigrams: StatMap;
  fingers: StatMap;
}

export interface HistoryEntry {
  chars: number;
  errors: number;
  durationMs: number;
  accuracy: number;
  wpm: number;
  at: number;
  layoutId: string;
  lessonIndex: number;
  /**
   * Set on a run practised beside the lesson plan (a drill, a key set, an own text): what kind and
   * its name. `lessonIndex` is then the lesson the plan stood at, which the run did not count for.
   */
  kind?: string;
  label?: string;
}

/** What start-up needs of a stored run to tell whether the settings know of it. */
export type StoredRun = Pick<HistoryEntry, 'at' | 'layoutId' | 'lessonIndex'>;

export interface Progress {
  stats: StatsSet;
  tempos: TempoMap;
}

/** How many entries the history store holds and the key of its last one; cheap to read. */
export interface HistoryMark {
  count: number;
  lastKey: number | null;
}

/** Contents written by an import, already checked by the caller. */
export interface Replacement {
  progress: readonly object[];
  history: readonly unknown[];
  alltag: readonly object[];
}

// ---------------------------------------------------------------------------------------------
// Reading stored records defensively. Stored data may come from an older page, an import or a
// hand edit; a damaged part is defaulted or skipped in memory so that start-up goes on. Nothing
// here writes: the stored record stays as it is until the next save replaces it.

export function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

function isCount(value: unknown): value is number {
  return typeof value === 'number' && Number.isInteger(value) && value >= 0;
}

/** A `KeyStat` with each bad field defaulted, or null when the value is not a record at all. */
export function cleanKeyStat(value: unknown): KeyStat | null {
  if (!isObject(value)) return null;
  const confusions: Record<string, number> = {};
  if (isObject(value.confusions)) {
    for (const typed of Object.keys(value.confusions)) {
      const n = value.confusions[typed];
      // "__proto__" can be no typed character; assigning it would change the map's prototype.
      if (typed !== '__proto__' && isCount(n)) confusions[typed] = n;
    }
  }
  const ewma = value.ewmaMs;
  return {
    hits: isCount(value.hits) ? value.hits : 0,
    errors: isCount(value.errors) ? value.errors : 0,
    ewmaMs: typeof ewma === 'number' && Number.isFinite(ewma) && ewma >= 0 ? ewma : null,
    confusions,
  };
}

/** A statistics map without its unusable entries; anything but an object gives an empty map. */
export function cleanStatMap(value: unknown): StatMap {
  const out: StatMap = {};
  if (!isObject(value)) return out;
  for (const key of Object.keys(value)) {
    if (key === '__proto__') continue;
    const stat = cleanKeyStat(value[key]);
    if (stat) out[key] = stat;
  }
  return out;
}

export function cleanKeyTempo(value: unknown): KeyTempo | null {
  if (!isObject(value)) return null;
  const target = value.targetWpm;
  const stable = value.stableRuns;
  const fresh = initialTempo();
  return {
    ...fresh,
    targetWpm: typeof target === 'number' && Number.isFinite(target) && target > 0 ? target : fresh.targetWpm,
    stableRuns: isCount(stable) && stable <= 2 ? stable : 0,
  };
}

export function cleanTempoMap(value: unknown): TempoMap {
  const out: TempoMap = {};
  if (!isObject(value)) return out;
  for (const key of Object.keys(value)) {
    if (key === '__proto__') continue;
    const tempo = cleanKeyTempo(value[key]);
    if (tempo) out[key] = tempo;
  }
  return out;
}

export function statsFromRecord(record: Record<string, unknown>): StatsSet {
  return {
    keys: cleanStatMap(record.keys),
    bigrams: cleanStatMap(record.bigrams),
    fingers: cleanStatMap(record.fingers),
  };
}

/** The fields of a history entry that start-up reads, or null when one of them is unusable. */
export function storedRun(value: unknown): StoredRun | null {
  if (!isObject(value)) return null;
  const { at, layoutId, lessonIndex } = value;
  if (typeof at !== 'number' || !Number.isFinite(at) || typeof layoutId !== 'string' || !isCount(lessonIndex)) {
    return null;
  }
  return { at, layoutId, lessonIndex };
}

// ---------------------------------------------------------------------------------------------
// Upgrade.

/** An object store created by an upgrade. */
export interface StoreCreation {
  name: string;
  keyPath?: string;
  autoIncrement?: boolean;
  /** Filled from the version 1 key statistics kept in the `kv` store. */
  fromVersion1?: boolean;
}

/** The stores an upgrade from `oldVersion` (0 for a new database) creates, in order. */
export function upgradeSteps(oldVersion: number): StoreCreation[] {
  const steps: StoreCreation[] = [];
  if (oldVersion < 1) steps.push({ name: STORE_KV }, { name: STORE_HISTORY, autoIncrement: true });
  if (oldVersion < 2) steps.push({ name: STORE_PROGRESS, keyPath: 'layoutId', fromVersion1: oldVersion >= 1 });
  if (oldVersion < 3) steps.push({ name: STORE_ALLTAG, keyPath: 'layoutId' });
  return steps;
}

/** Builds one progress record per layout from the old per-layout key statistics and single target tempo. */
export function progressFromVersion1(layoutId: string, statsValue: unknown, tempoValue: unknown): ProgressRecord {
  // Damaged old statistics must not abort the upgrade: the database would then never open again.
  const keys = cleanStatMap(statsValue);
  const stored = isObject(tempoValue) ? tempoValue.targetWpm : undefined;
  const start = typeof stored === 'number' && Number.isFinite(stored) && stored > 0 ? stored : undefined;
  const keyTempo: TempoMap = {};
  for (const ch of Object.keys(keys)) keyTempo[ch] = initialTempo(start);
  return {
    schema: 2,
    layoutId,
    keys,
    bigrams: {},
    fingers: fingerStatsFromKeys(keys, layoutById(layoutId)),
    keyTempo,
  };
}

/**
 * The progress records of a version 1 `kv` store, given its entries in key order: one per layout
 * with "stats:" or "tempo:" entries, in the order the layouts first appear.
 */
export function progressFromVersion1Store(entries: Iterable<readonly [string, unknown]>): ProgressRecord[] {
  const values = new Map<string, unknown>();
  const ids: string[] = [];
  const seen = new Set<string>();
  for (const [key, value] of entries) {
    values.set(key, value);
    if (key.startsWith('stats:') || key.startsWith('tempo:')) {
      const id = key.slice(key.indexOf(':') + 1);
      if (!seen.has(id)) {
        seen.add(id);
        ids.push(id);
      }
    }
  }
  return ids.map((id) => progressFromVersion1(id, values.get('stats:' + id), values.get('tempo:' + id)));
}

// ---------------------------------------------------------------------------------------------

/** Why a write failed, in words for the learner; a full storage says so in German. */
export function saveErrorText(error: unknown): string {
  // Browsers name a full quota or a full disk this way; their message is English and technical.
  if (typeof error === 'object' && error !== null && (error as { name?: unknown }).name === 'QuotaExceededError') {
    return STORAGE_FULL_TEXT;
  }
  if (typeof error === 'object' && error !== null && typeof (error as { message?: unknown }).message === 'string') {
    return (error as { message: string }).message;
  }
  return String(error);
}

export const STORAGE_FULL_TEXT = 'Der Speicherplatz ist voll.';

/**
 * What the page asks of its database. Ordinary operations wait while writes are held (import,
 * wipe); the whole-store operations used by export, import and wipe do not.
 */
export interface Database {
  /** True while an import or wipe holds the database. */
  readonly busy: boolean;
  /** Makes ordinary operations wait until the returned release is called. */
  holdWrites(): () => void;
  /** Resolves once the database is open; rejects when it cannot be opened. */
  connection(): Promise<unknown>;
  loadProgress(layoutId: string): Promise<Progress>;
  saveProgress(layoutId: string, stats: StatsSet, tempos: TempoMap): Promise<void>;
  loadAlltag(layoutId: string): Promise<StatsSet>;
  saveAlltag(layoutId: string, stats: StatsSet): Promise<void>;
  /** Adds one entry; resolves with the key the store gave it once the write has committed. */
  addHistory(entry: HistoryEntry): Promise<number>;
  /** All history values, oldest first, exactly as stored (an entry may be damaged). */
  loadHistory(): Promise<unknown[]>;
  /** All history values as `loadHistory`, or null when the store still matches the mark; one transaction. */
  loadHistoryUnless(mark: HistoryMark): Promise<unknown[] | null>;
  /**
   * The newest usable history entry of the layout written after `after` (milliseconds since 1970),
   * or null; walks back from the newest entry only as far as entries written after `after`.
   */
  newestRunSince(layoutId: string, after: number): Promise<StoredRun | null>;
  /** Every value of one store in key order, as stored. */
  readAll(store: DataStore): Promise<unknown[]>;
  /** The same values, read a part at a time with `between` awaited after each part. */
  readAllInParts(store: DataStore, perPart: number, between: () => Promise<void>): Promise<unknown[]>;
  /**
   * Empties progress, history and everyday statistics and refills them in one transaction;
   * `onProgress` hears how many history entries are written so far, every few thousand.
   * Resolves with the history's mark after the commit.
   */
  replaceAll(data: Replacement, onProgress?: (written: number, total: number) => void): Promise<HistoryMark>;
  /** Closes the shared connection (a failed open is forgotten too). */
  close(): Promise<void>;
  /** Deletes the database once other connections let go. */
  deleteDatabase(): Promise<void>;
}
