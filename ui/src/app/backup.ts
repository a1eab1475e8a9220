// Backups kept by the desktop program: when the page makes one, how it hands the data over without
// holding up the keys, and the texts of the restore offer and the backup list.
import type { ExportFile } from './data';

/** Why a backup is made; the service keeps the kinds by different rules. */
export type BackupKind = 'daily' | 'quit' | 'before-import' | 'before-wipe';

/** One backup as the service lists it, newest first. */
export interface BackupInfo {
  name: string;
  /** UTC, ISO 8601. */
  madeAt: string;
  kind: BackupKind;
  runs: number;
  layouts: number;
  size: number;
  damaged: boolean;
}

/** After the first run of a day a backup is due, and then again after this much time. */
export const BACKUP_INTERVAL_MS = 30 * 60 * 1000;
/** The browser's tip comes back after a week. */
export const TIP_INTERVAL_MS = 7 * 24 * 60 * 60 * 1000;
/** The text handed over per command: small enough that no call holds the page up. */
export const SLICE_CHARS = 256 * 1024;
/** History records serialised per task. */
export const RECORDS_PER_TASK = 500;

export const BACKUP_TEXTS = Object.freeze({
  title: 'Sicherungen',
  restore: 'Wiederherstellen',
  startAfresh: 'Neu beginnen',
  damaged: 'beschädigt',
  none: 'Noch keine Sicherung.',
  restoreFailed: 'Wiederherstellen fehlgeschlagen: ',
  tip: 'Tipp: Sichere deine Daten mit „Exportieren“.',
});

const twoDigits = (n: number) => String(n).padStart(2, '0');

/** "12.12.2026, 18:04" in the page's local time. */
export function backupTimeText(madeAt: string): string {
  const d = new Date(madeAt);
  return `${twoDigits(d.getDate())}.${twoDigits(d.getMonth() + 1)}.${d.getFullYear()}, ${twoDigits(d.getHours())}:${twoDigits(d.getMinutes())}`;
}

export function runsText(runs: number): string {
  return `${runs.toLocaleString('de-DE')} ${runs === 1 ? 'Lauf' : 'Läufe'}`;
}

export function sizeText(bytes: number): string {
  if (bytes < 1024) return `${bytes} Byte`;
  if (bytes < 1024 * 1024) return `${Math.round(bytes / 1024).toLocaleString('de-DE')} KB`;
  return `${(bytes / (1024 * 1024)).toLocaleString('de-DE', { maximumFractionDigits: 1 })} MB`;
}

export function restoreQuestion(backup: BackupInfo): string {
  return `Deine Übungsdaten fehlen. Die Sicherung vom ${backupTimeText(backup.madeAt)} (${runsText(backup.runs)}) wiederherstellen?`;
}

/** One row of the data card's list. */
export function backupRowText(backup: BackupInfo): string {
  const figures = backup.damaged ? BACKUP_TEXTS.damaged : `${runsText(backup.runs)}, ${sizeText(backup.size)}`;
  return `${backupTimeText(backup.madeAt)} · ${figures}`;
}

/**
 * The backup to offer when the page found no data: the newest intact one that holds some, made
 * since the learner's last wipe. What was there before a wipe was emptied on purpose; it stays in
 * the list for a restore by hand, but an empty store after it is no loss to offer it back for.
 */
export function backupToOffer(backups: readonly BackupInfo[]): BackupInfo | null {
  for (const backup of backups) {
    if (backup.damaged) continue;
    if (backup.kind === 'before-wipe') return null;
    if (backup.runs > 0 || backup.layouts > 0) return backup;
  }
  return null;
}

/** The local calendar day, for "the first run of a day". */
function dayOf(time: number): string {
  const d = new Date(time);
  return `${d.getFullYear()}-${d.getMonth()}-${d.getDate()}`;
}

/**
 * Whether a finished run calls for a routine backup: the first of a day, then one at most every
 * half hour while the learner practises.
 */
export function backupDue(lastBackupAt: number | null, now: number): boolean {
  if (lastBackupAt === null) return true;
  return dayOf(lastBackupAt) !== dayOf(now) || now - lastBackupAt >= BACKUP_INTERVAL_MS;
}

/** Whether the browser's tip shows after this run. */
export function tipDue(exported: boolean, lastTipAt: number | null, now: number): boolean {
  return !exported && (lastTipAt === null || now - lastTipAt >= TIP_INTERVAL_MS);
}

/**
 * The export file as text, piece by piece: the same document `JSON.parse` reads back as the export,
 * built a few hundred records per piece so that the caller can give the page its turn between them.
 */
export function* exportPieces(file: ExportFile, perPiece = RECORDS_PER_TASK): Generator<string> {
  const { progress, history, alltag, ...head } = file;
  yield JSON.stringify(head).slice(0, -1);
  const lists: [string, unknown[]][] = [
    ['progress', progress],
    ['history', history],
    ['alltag', alltag],
  ];
  for (const [name, records] of lists) {
    yield `,${JSON.stringify(name)}:[`;
    for (let at = 0; at < records.length; at += perPiece) {
      const part = records.slice(at, at + perPiece).map((r) => JSON.stringify(r) ?? 'null');
      yield (at > 0 ? ',' : '') + part.join(',');
    }
    yield ']';
  }
  yield '}';
}

/** Cuts the pieces into slices of at most `size` characters, joining small ones. */
export function* slices(pieces: Iterable<string>, size = SLICE_CHARS): Generator<string> {
  let buffer = '';
  for (const piece of pieces) {
    buffer += piece;
    while (buffer.length >= size) {
      yield buffer.slice(0, size);
      buffer = buffer.slice(size);
    }
  }
  if (buffer) yield buffer;
}

/** What the backup needs of the desktop program's bridge. */
export interface BackupBridge {
  invoke<T = unknown>(command: string, args?: Record<string, unknown>): Promise<T>;
  listen<T = unknown>(event: string, handler: (event: { payload: T }) => void): () => void;
}

interface WriteOutcome {
  id: number;
  ok: boolean;
  backup?: BackupInfo;
  error?: string;
}

/**
 * Hands the export file to the service in slices, one command and one task each, and resolves once
 * the service has it on the disk (it writes on a thread of its own); rejects with its German text.
 */
export async function writeBackup(
  bridge: BackupBridge,
  file: ExportFile,
  kind: BackupKind,
  yieldTask: () => Promise<void>,
): Promise<BackupInfo> {
  const { id } = await bridge.invoke<{ id: number }>('sicherung_begin', { kind });
  let settle: ((outcome: WriteOutcome) => void) | null = null;
  const outcome = new Promise<WriteOutcome>((resolve) => (settle = resolve));
  const stop = bridge.listen<WriteOutcome>('sicherung_fertig', ({ payload }) => {
    if (payload.id === id) settle?.(payload);
  });
  try {
    for (const text of slices(exportPieces(file))) {
      await bridge.invoke('sicherung_append', { id, text });
      await yieldTask();
    }
    await bridge.invoke('sicherung_commit', { id });
    const done = await outcome;
    if (!done.ok || !done.backup) throw new Error(done.error ?? 'Sicherung fehlgeschlagen');
    return done.backup;
  } finally {
    stop();
  }
}
