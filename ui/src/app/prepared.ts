// The exercise that comes next, kept in Web Storage with everything needed to draw it, so that the
// page can show it in its first frame, before the database has answered. It is made by the same
// generator from the same state as the exercise the page would make then; one that does not fit
// the settings the page starts with (another layout, language or lesson) is not used.
import { KEY_PREFIX, type KeyValueStore, type Settings } from '../storage/settings';

export const PREPARED_KEY = `${KEY_PREFIX}naechsteUebung`;

/** Marks the record's shape; a record of another shape is not read. */
const FORMAT = 1;

/** A stored exercise longer than this was not written by this page. */
const MAX_TEXT = 2000;

export interface PreparedExercise {
  format: typeof FORMAT;
  layoutId: string;
  language: string;
  lessonIndex: number;
  /** The lesson select's entries for the plan of layout and language, in order. */
  lessons: string[];
  /** The "Neu" entry of the lesson. */
  newText: string;
  /** The everyday characters the exercise stresses beside the lesson's new ones. */
  focus: string[];
  /** The generator's seed. */
  seed: number;
  text: string;
  /** The target speed and the "Üben" entry as shown with the exercise. */
  target: string;
  weak: string;
  /** Made while the store held runs of the layout. */
  afterRuns: boolean;
}

const isStringList = (value: unknown): value is string[] =>
  Array.isArray(value) && value.every((item) => typeof item === 'string');

/** Whether a parsed value is a record of this page's shape. */
export function isPreparedExercise(value: unknown): value is PreparedExercise {
  if (typeof value !== 'object' || value === null || Array.isArray(value)) return false;
  const r = value as Record<string, unknown>;
  return (
    r.format === FORMAT &&
    typeof r.layoutId === 'string' &&
    typeof r.language === 'string' &&
    typeof r.lessonIndex === 'number' &&
    Number.isInteger(r.lessonIndex) &&
    r.lessonIndex >= 0 &&
    isStringList(r.lessons) &&
    r.lessonIndex < r.lessons.length &&
    typeof r.newText === 'string' &&
    isStringList(r.focus) &&
    typeof r.seed === 'number' &&
    Number.isFinite(r.seed) &&
    typeof r.text === 'string' &&
    r.text.length > 0 &&
    r.text.length <= MAX_TEXT &&
    typeof r.target === 'string' &&
    typeof r.weak === 'string' &&
    typeof r.afterRuns === 'boolean'
  );
}

/** Whether the exercise was made for the layout, language and lesson of these settings. */
export function fitsSettings(prepared: PreparedExercise, settings: Settings): boolean {
  return (
    prepared.layoutId === settings.layoutId &&
    prepared.language === settings.language &&
    prepared.lessonIndex === settings.lessonIndex
  );
}

/** What start-up knows once the database has answered, to decide on the exercise drawn before. */
export interface AnsweredStart {
  /** The settings after the catch-up with the stored runs. */
  layoutId: string;
  lessonIndex: number;
  /** The drawn exercise is still the one on screen (no other was asked for meanwhile). */
  onScreen: boolean;
  /** The lesson plan the generator gives matches the one the exercise was drawn with. */
  planMatches: boolean;
  /** The database holds statistics of runs on the layout. */
  storedRuns: boolean;
}

/**
 * Whether the exercise drawn from the last visit stays once the database has answered. It goes
 * when the data it was made from is gone (made after runs, but the store holds none: lost, or
 * about to be offered back from a backup), when a lost save moved the lesson on, and when another
 * exercise or layout took its place; the page then makes a new one from the stored state.
 */
export function keepsPrepared(prepared: PreparedExercise, start: AnsweredStart): boolean {
  return (
    !dataGone(prepared, start) &&
    start.onScreen &&
    prepared.layoutId === start.layoutId &&
    prepared.lessonIndex === start.lessonIndex &&
    start.planMatches
  );
}

/** The exercise was made after runs whose records the database no longer has. */
export function dataGone(prepared: PreparedExercise, start: Pick<AnsweredStart, 'storedRuns'>): boolean {
  return prepared.afterRuns && !start.storedRuns;
}

/** The stored exercise when it fits the settings; null for none, a broken or foreign one, or one that does not fit. */
export function readPrepared(store: KeyValueStore | null, settings: Settings): PreparedExercise | null {
  let parsed: unknown;
  try {
    const text = store?.getItem(PREPARED_KEY) ?? null;
    if (text === null) return null;
    parsed = JSON.parse(text);
  } catch {
    return null;
  }
  return isPreparedExercise(parsed) && fitsSettings(parsed, settings) ? parsed : null;
}

/**
 * Keeps the exercise for the next start. It only saves the wait for the database there, so a
 * store that refuses it (full, unavailable) costs nothing else: the old one is removed instead.
 */
export function writePrepared(store: KeyValueStore | null, prepared: PreparedExercise): void {
  if (!store) return;
  try {
    store.setItem(PREPARED_KEY, JSON.stringify(prepared));
  } catch {
    forgetPrepared(store);
  }
}

export function forgetPrepared(store: KeyValueStore | null): void {
  try {
    store?.removeItem(PREPARED_KEY);
  } catch {
    // Nothing to do: a store that cannot remove cannot be read at the next start either.
  }
}
