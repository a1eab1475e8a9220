// The trainer's small user choices, kept as one JSON record in the page's key-value store.
// Every key the page writes starts with `tq.`; the wipe finds them by that prefix.

import { cleanLayoutFiles, LAYOUTS, ownLayoutId, type LayoutFile } from '../core/start';
import type { StoredRun } from './db';

/** The part of Web Storage the page uses; `localStorage` satisfies it, and so does `MemoryStore`. */
export interface KeyValueStore {
  getItem(key: string): string | null;
  setItem(key: string, value: string): void;
  removeItem(key: string): void;
  key(index: number): string | null;
  readonly length: number;
}

export const KEY_PREFIX = 'tq.';
export const SETTINGS_KEY = 'tq.settings';
export const DAILY_KEY = 'tq.daily';
export const ALLTAG_UEBEN_KEY = 'tq.alltagUeben';
export const ALLTAG_GEFRAGT_KEY = 'tq.alltagGefragt';

export const INPUT_MODES = ['physical', 'system'] as const;
export const LANGUAGES = ['de', 'en'] as const;
/** Selectable daily goals in minutes, in display order. */
export const GOAL_OPTIONS: readonly number[] = [10, 12, 15];
export const DEFAULT_GOAL_MIN = 12;

export const THEMES = ['system', 'light', 'dark'] as const;
export const PALETTES = ['standard', 'cvd'] as const;
export const TEXT_FONTS = ['mono', 'atkinson', 'dyslexic'] as const;
/** Exercise text sizes in rem, smallest first; the second is the size the page always had. */
export const TEXT_SIZES: readonly number[] = [1.5, 1.8, 2.2, 2.6, 3.2];
/** Line heights of the exercise text as multiples of its size; the first is the page's old one. */
export const LINE_HEIGHTS: readonly number[] = [1.45, 1.8, 2.2];
export type Theme = (typeof THEMES)[number];
export type Palette = (typeof PALETTES)[number];
export type TextFont = (typeof TEXT_FONTS)[number];

export interface Settings {
  layoutId: string;
  mode: 'physical' | 'system';
  language: 'de' | 'en';
  stopOnError: boolean;
  lessonIndex: number;
  dailyGoalMin: number;
  theme: Theme;
  palette: Palette;
  textSize: number;
  textFont: TextFont;
  lineHeight: number;
  soundError: boolean;
  soundKey: boolean;
  soundPass: boolean;
  /** 0 to 100. */
  soundVolume: number;
  /** Errors shown only after the run, no live speed, encouraging verdicts. */
  gentle: boolean;
  /** The learner's own layout files, checked; absent until the first is loaded. */
  ownLayouts?: LayoutFile[];
  /**
   * When the page last saved the record (milliseconds since 1970); absent in records from before
   * it was kept. Start-up compares it with the newest stored run, see `lessonAfterStoredRun`.
   */
  savedAt?: number;
  /** Fields written by other versions of the page; kept and written back unchanged. */
  [extra: string]: unknown;
}

export function defaultSettings(): Settings {
  return {
    layoutId: 'qwertz-de',
    mode: 'physical',
    language: 'de',
    stopOnError: true,
    lessonIndex: 0,
    dailyGoalMin: DEFAULT_GOAL_MIN,
    // The page was dark only; a stored record from then must keep looking the same.
    theme: 'dark',
    palette: 'standard',
    textSize: 1.8,
    textFont: 'mono',
    lineHeight: 1.45,
    soundError: false,
    soundKey: false,
    soundPass: false,
    soundVolume: 50,
    gentle: false,
  };
}

function isPlainObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

/**
 * Lays stored fields over a fresh copy of the defaults, without checking them.
 * Spread (not Object.assign) so that a stored "__proto__" field stays an ordinary field.
 */
export function mergeSettings(stored: unknown): Settings {
  if (typeof stored !== 'object' || stored === null) return defaultSettings();
  return { ...defaultSettings(), ...(stored as Record<string, unknown>) } as Settings;
}

/** Whether a value is one of the daily goal options; a text "12" is not. */
export function isGoalOption(value: unknown): value is number {
  return typeof value === 'number' && GOAL_OPTIONS.includes(value);
}

// A hand-edited or foreign record must not break the page: each known field with a wrong type or
// an unknown value falls back to its own default, the rest of the record is kept.
// Named one by one: the record's index signature makes `keyof Settings` plain `string`, under which
// a table of checks missing a field would still type-check.
type KnownField =
  | 'layoutId'
  | 'mode'
  | 'language'
  | 'stopOnError'
  | 'lessonIndex'
  | 'dailyGoalMin'
  | 'theme'
  | 'palette'
  | 'textSize'
  | 'textFont'
  | 'lineHeight'
  | 'soundError'
  | 'soundKey'
  | 'soundPass'
  | 'soundVolume'
  | 'gentle';
const oneOf = (options: readonly unknown[]) => (v: unknown) => options.includes(v);
const isBoolean = (v: unknown) => typeof v === 'boolean';
const validators: Record<KnownField, (value: unknown) => boolean> = {
  layoutId: (v) => typeof v === 'string' && LAYOUTS.some((layout) => layout.id === v),
  mode: (v) => typeof v === 'string' && (INPUT_MODES as readonly string[]).includes(v),
  language: (v) => typeof v === 'string' && (LANGUAGES as readonly string[]).includes(v),
  stopOnError: isBoolean,
  lessonIndex: (v) => typeof v === 'number' && Number.isInteger(v) && v >= 0,
  dailyGoalMin: isGoalOption,
  theme: oneOf(THEMES),
  palette: oneOf(PALETTES),
  textSize: oneOf(TEXT_SIZES),
  textFont: oneOf(TEXT_FONTS),
  lineHeight: oneOf(LINE_HEIGHTS),
  soundError: isBoolean,
  soundKey: isBoolean,
  soundPass: isBoolean,
  soundVolume: (v) => typeof v === 'number' && Number.isInteger(v) && v >= 0 && v <= 100,
  gentle: isBoolean,
};

/** Replaces every known field that is invalid by its default, in a new record. */
export function validateSettings(settings: Settings): Settings {
  const defaults = defaultSettings();
  const result: Settings = { ...settings };
  if (result.ownLayouts !== undefined) result.ownLayouts = cleanLayoutFiles(result.ownLayouts);
  for (const name of Object.keys(validators) as KnownField[]) {
    if (!validators[name](result[name])) (result as Record<string, unknown>)[name] = defaults[name];
  }
  // An own layout's id is valid while its file is in the record.
  if (result.layoutId !== settings.layoutId && isOwnLayoutId(settings.layoutId, result.ownLayouts)) {
    result.layoutId = settings.layoutId;
  }
  return result;
}

function isOwnLayoutId(id: unknown, files: LayoutFile[] | undefined): boolean {
  return typeof id === 'string' && files !== undefined && files.some((file) => ownLayoutId(file.name) === id);
}

/**
 * Start-up check of the goal alone, in place: a goal that is not an option becomes the default.
 * `loadSettings` already does this; kept for callers that hold a record from elsewhere.
 */
export function validateGoal(settings: Settings): Settings {
  if (!isGoalOption(settings.dailyGoalMin)) settings.dailyGoalMin = DEFAULT_GOAL_MIN;
  return settings;
}

/**
 * Never fails: a missing, unreadable or non-JSON record gives the defaults. Corrected fields live
 * only in memory; storage keeps the stored text until the next save.
 */
export function loadSettings(store: KeyValueStore | null): Settings {
  let parsed: unknown;
  try {
    if (!store) return defaultSettings();
    parsed = JSON.parse(store.getItem(SETTINGS_KEY) ?? '{}');
  } catch {
    return defaultSettings();
  }
  // A stored list or scalar is not a settings record at all; its indexes would only become junk fields.
  if (!isPlainObject(parsed)) return defaultSettings();
  return validateSettings(mergeSettings(parsed));
}

/** Whether the store holds a settings record at all (a first start, or one after a wipe, has none). */
export function settingsStored(store: KeyValueStore | null): boolean {
  try {
    return (store?.getItem(SETTINGS_KEY) ?? null) !== null;
  } catch {
    return false;
  }
}

/** Writes the whole record; failures of the store (full, unavailable) reach the caller. */
export function saveSettings(settings: Settings, store: KeyValueStore | null): void {
  if (!store) throw new Error('Kein Speicher verfügbar');
  store.setItem(SETTINGS_KEY, JSON.stringify(settings));
}

/**
 * The lesson index to start with, given the newest stored run of the settings' layout. The engine
 * writes Web Storage to disk seconds after the page does, while a run's history entry is durable
 * once its transaction commits, so a kill can keep a pass (its entry carries the lesson it moved
 * on to) and lose the settings that moved the lesson. Such a run was written after the stored
 * settings were saved; the index is raised to the run's then. A record saved after the run (a
 * lesson chosen by hand, another layout or language) is the learner's later word and stays, and
 * so does a record that carries no save time: it may hold such a choice, nothing tells.
 * `settingsStored` is false when there was no record at all: then nothing was chosen that a run
 * could override.
 */
export function lessonAfterStoredRun(settings: Settings, settingsStored: boolean, run: StoredRun | null): number {
  if (!run || run.layoutId !== settings.layoutId || run.lessonIndex <= settings.lessonIndex) {
    return settings.lessonIndex;
  }
  const savedAt = settings.savedAt;
  if (typeof savedAt !== 'number' || !Number.isFinite(savedAt)) {
    return settingsStored ? settings.lessonIndex : run.lessonIndex;
  }
  return run.at > savedAt ? run.lessonIndex : settings.lessonIndex;
}

/** In-memory key-value store with the Web Storage key order of insertion; for tests and as a fallback. */
export class MemoryStore implements KeyValueStore {
  private readonly items = new Map<string, string>();

  constructor(initial: Record<string, string> = {}) {
    for (const [k, v] of Object.entries(initial)) this.items.set(k, v);
  }

  get length(): number {
    return this.items.size;
  }

  getItem(key: string): string | null {
    return this.items.has(key) ? (this.items.get(key) as string) : null;
  }

  setItem(key: string, value: string): void {
    this.items.set(key, String(value));
  }

  removeItem(key: string): void {
    this.items.delete(key);
  }

  key(index: number): string | null {
    return [...this.items.keys()][index] ?? null;
  }

  /** Snapshot of all entries, for assertions. */
  toObject(): Record<string, string> {
    return Object.fromEntries(this.items);
  }
}
