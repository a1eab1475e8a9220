// "Meine Daten": all learning data as one JSON file, putting such a file back, and erasing everything.

import { DB_VERSION, saveErrorText, type Database } from '../storage/db';
import { SummaryAggregates, type CarriedFigures } from './summary';
import { loadOwnText, OWN_TEXT_KEY, ownTextFrom, saveOwnText, type OwnText } from './drills';
import {
  KEY_PREFIX,
  loadSettings,
  mergeSettings,
  saveSettings,
  SETTINGS_KEY,
  type KeyValueStore,
  type Settings,
} from '../storage/settings';

export const EXPORT_FORMAT = 'tastora-export';
export const EXPORT_VERSION = 1;
export const EXPORT_MEDIA_TYPE = 'application/json';

export interface ExportFile {
  format: typeof EXPORT_FORMAT;
  version: number;
  dbVersion: number;
  exportedAt: string;
  settings: Settings;
  /** Records exactly as stored (older or imported records may carry other fields). */
  progress: unknown[];
  history: unknown[];
  alltag: unknown[];
  /** The learner's own text and their place in it; absent in files from before it was kept. */
  ownText?: OwnText | null;
}

export const DATA_TEXTS = Object.freeze({
  importConfirm: 'Import ersetzt alle aktuellen Daten. Fortfahren?',
  importFailed: 'Import fehlgeschlagen: ',
  notExport: 'Keine Export-Datei des Tastora-Trainers.',
  incomplete: 'Export-Datei ist unvollständig.',
  badProgress: 'Fortschrittsdaten sind fehlerhaft.',
  wipeConfirm:
    'Wirklich alle Daten löschen? Fortschritt, Statistik, Verlauf, Einstellungen, Alltagsmodus (einschließlich alltag.json, Autostart und laufender Erfassung), das Tagesziel samt Übungszeit und ein gespeicherter API-Schlüssel werden entfernt. Das lässt sich nicht rückgängig machen.',
});

export const unsupportedVersionText = (version: unknown) => `Export-Version ${String(version)} wird nicht unterstützt.`;

export function exportDoneText(file: Pick<ExportFile, 'progress' | 'history'>): string {
  return `Exportiert: ${file.progress.length} Layout(s), ${file.history.length} Übungen.`;
}

/** The error's message, or its text form when it carries none. */
export function errorText(err: unknown): string {
  if (err instanceof Error || (typeof err === 'object' && err !== null && typeof (err as Error).message === 'string')) {
    return (err as Error).message;
  }
  return String(err);
}

/** The status line while an import writes: how many of the file's runs are stored so far. */
export function importingText(written?: number, total?: number): string {
  if (written === undefined || total === undefined) return 'Importiere …';
  return `Importiere … ${written.toLocaleString('de-DE')} von ${total.toLocaleString('de-DE')} Übungen`;
}

export function importFailedText(err: unknown): string {
  return DATA_TEXTS.importFailed + saveErrorText(err);
}

// ---------------------------------------------------------------------------------------------
// Export.

/** History entries read per task when the export is built beside typing. */
const HISTORY_PER_PART = 1000;

/**
 * The settings come from storage, not from the page's in-memory record. With `between`, the history
 * is read a part at a time and `between` awaited after each part, for a backup made while the
 * learner types.
 */
export async function buildExport(
  db: Database,
  store: KeyValueStore | null,
  wallNow: () => number = Date.now,
  between?: () => Promise<void>,
): Promise<ExportFile> {
  await db.connection();
  const exportedAt = new Date(wallNow()).toISOString();
  const settings = loadSettings(store);
  const [progress, history, alltag] = await Promise.all([
    db.readAll('progress'),
    between ? db.readAllInParts('history', HISTORY_PER_PART, between) : db.readAll('history'),
    db.readAll('alltag'),
  ]);
  return {
    format: EXPORT_FORMAT,
    version: EXPORT_VERSION,
    dbVersion: DB_VERSION,
    exportedAt,
    settings,
    progress,
    history,
    alltag,
    ownText: loadOwnText(store),
  };
}

export function serializeExport(file: ExportFile): string {
  return JSON.stringify(file, null, 2);
}

/** Named by the UTC date of the export, which east of UTC shortly after midnight is the day before. */
export function exportFileName(file: Pick<ExportFile, 'exportedAt'>): string {
  return `tastora-export-${file.exportedAt.slice(0, 10)}.json`;
}

// ---------------------------------------------------------------------------------------------
// Import.

export interface ValidImport {
  settings: object;
  progress: object[];
  history: unknown[];
  alltag: object[];
  /** Null when the file has none (an older file, too): the import then leaves no own text behind. */
  ownText: OwnText | null;
}

const isRecord = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v);

/**
 * Checks a parsed document; the first failing rule throws its message. History entries are taken
 * as they are; everyday records without a text `layoutId` are left out.
 */
export function validateImport(doc: unknown): ValidImport {
  if (!isRecord(doc) || doc.format !== EXPORT_FORMAT) throw new Error(DATA_TEXTS.notExport);
  if (typeof doc.version !== 'number' || doc.version > EXPORT_VERSION)
    throw new Error(unsupportedVersionText(doc.version));
  // A list as `settings` is an object and passes, as older files may hold one.
  if (
    !Array.isArray(doc.progress) ||
    !Array.isArray(doc.history) ||
    typeof doc.settings !== 'object' ||
    doc.settings === null
  ) {
    throw new Error(DATA_TEXTS.incomplete);
  }
  const progress = doc.progress as unknown[];
  if (!progress.every((p) => isRecord(p) && typeof p.layoutId === 'string')) throw new Error(DATA_TEXTS.badProgress);
  const alltag = Array.isArray(doc.alltag)
    ? (doc.alltag as unknown[]).filter((a) => isRecord(a) && typeof a.layoutId === 'string')
    : [];
  return {
    settings: doc.settings,
    progress: progress as object[],
    history: doc.history as unknown[],
    alltag: alltag as object[],
    ownText: ownTextFrom(doc.ownText),
  };
}

/**
 * Replaces the three stores in one transaction, then the settings. On success the database stays
 * held (ordinary operations wait) because the page reloads next: an everyday save at unload must not
 * slip its record into the imported data. On failure nothing is changed and the hold is released.
 *
 * Resolves with the progress summary's figures over the imported history, counted from the file
 * while it is at hand, so that the reloaded page need not read the whole history back to show them.
 */
export async function importData(
  doc: unknown,
  db: Database,
  store: KeyValueStore | null,
  onProgress?: (written: number, total: number) => void,
  wallNow: () => number = Date.now,
): Promise<CarriedFigures> {
  const valid = validateImport(doc);
  const release = db.holdWrites();
  // The settings are written first and put back when the records fail: a full key-value store
  // must stop the import before anything is replaced, and a rolled-back database must not come
  // with the file's settings.
  const settingsBefore = store?.getItem(SETTINGS_KEY) ?? null;
  const ownTextBefore = store?.getItem(OWN_TEXT_KEY) ?? null;
  const putBack = () => {
    try {
      if (settingsBefore === null) store?.removeItem(SETTINGS_KEY);
      else store?.setItem(SETTINGS_KEY, settingsBefore);
      if (ownTextBefore === null) store?.removeItem(OWN_TEXT_KEY);
      else store?.setItem(OWN_TEXT_KEY, ownTextBefore);
    } catch {
      // The old text took this room a moment ago; should it fail anyway, the records' error matters more.
    }
  };
  try {
    // Stamped like the page's own saves: the file's runs are older than this choice and must not
    // move its lesson at the next start, while a pass after it still may.
    saveSettings({ ...mergeSettings(valid.settings), savedAt: wallNow() }, store);
    saveOwnText(store, valid.ownText);
  } catch (err) {
    putBack();
    release();
    throw err;
  }
  let mark;
  try {
    mark = await db.replaceAll(valid, onProgress);
  } catch (err) {
    putBack();
    release();
    throw err;
  }
  return { mark, aggregates: SummaryAggregates.of(valid.history) };
}

// ---------------------------------------------------------------------------------------------
// Wipe.

export function removePageKeys(store: KeyValueStore): void {
  const keys: string[] = [];
  // Collected first: removing while walking the indexes would skip keys.
  for (let i = 0; i < store.length; i++) {
    const key = store.key(i);
    if (key !== null && key.startsWith(KEY_PREFIX)) keys.push(key);
  }
  for (const key of keys) store.removeItem(key);
}

/**
 * Closes and deletes the database, removes every `tq.` key and has the everyday panel reset.
 * Ordinary database operations stay held from the start, so a periodic save cannot create the
 * database anew before the reload; a failing step releases them (the steps done stay done).
 * `resetAlltag` must therefore not wait for the database.
 */
export async function wipeAll(
  db: Database,
  store: KeyValueStore | null,
  resetAlltag?: (() => Promise<void>) | null,
): Promise<void> {
  const release = db.holdWrites();
  try {
    await db.close();
    await db.deleteDatabase();
    if (store) removePageKeys(store);
    if (resetAlltag) await resetAlltag();
  } catch (err) {
    release();
    throw err;
  }
}
