import { describe, expect, it } from 'vitest';
import {
  BACKUP_INTERVAL_MS,
  backupDue,
  backupRowText,
  backupToOffer,
  exportPieces,
  restoreQuestion,
  slices,
  tipDue,
  TIP_INTERVAL_MS,
  writeBackup,
  type BackupBridge,
  type BackupInfo,
} from './backup';
import { EXPORT_FORMAT, type ExportFile } from './data';

const local = (y: number, m: number, d: number, h = 18, min = 4) => new Date(y, m - 1, d, h, min).getTime();

const info = (over: Partial<BackupInfo> = {}): BackupInfo => ({
  name: 'tastora-sicherung-20261212-170400-000-taeglich.json',
  madeAt: new Date(local(2026, 12, 12)).toISOString(),
  kind: 'daily',
  runs: 1234,
  layouts: 1,
  size: 1_300_000,
  damaged: false,
  ...over,
});

const file = (runs: number): ExportFile => ({
  format: EXPORT_FORMAT,
  version: 1,
  dbVersion: 3,
  exportedAt: '2026-12-12T17:04:00.000Z',
  settings: { layoutId: 'de' } as unknown as ExportFile['settings'],
  progress: [{ layoutId: 'de', stats: { a: 1 } }],
  history: Array.from({ length: runs }, (_, i) => ({ t: i, text: `„${i}“\n` })),
  alltag: [],
});

describe('the texts of the offer and the list', () => {
  it('names the date, time and runs in German form', () => {
    expect(restoreQuestion(info())).toBe(
      'Deine Übungsdaten fehlen. Die Sicherung vom 12.12.2026, 18:04 (1.234 Läufe) wiederherstellen?',
    );
    expect(backupRowText(info({ runs: 1, size: 2048 }))).toBe('12.12.2026, 18:04 · 1 Lauf, 2 KB');
    expect(backupRowText(info())).toBe('12.12.2026, 18:04 · 1.234 Läufe, 1,2 MB');
    expect(backupRowText(info({ damaged: true }))).toBe('12.12.2026, 18:04 · beschädigt');
  });

  it('offers the newest intact backup that holds data, never a damaged one', () => {
    const cases: { name: string; list: BackupInfo[]; offered: string | null }[] = [
      { name: 'none', list: [], offered: null },
      {
        name: 'damaged newest is skipped',
        list: [info({ name: 'kaputt', damaged: true }), info({ name: 'heil' })],
        offered: 'heil',
      },
      { name: 'an empty backup holds nothing', list: [info({ runs: 0, layouts: 0 })], offered: null },
      { name: 'progress without runs counts', list: [info({ name: 'p', runs: 0 })], offered: 'p' },
      // A wipe is the learner's own choice, also when the program was ended before the page reloaded.
      { name: 'the data from before a wipe', list: [info({ kind: 'before-wipe' }), info()], offered: null },
      {
        name: 'an empty backup after a wipe',
        list: [info({ runs: 0, layouts: 0 }), info({ kind: 'before-wipe' })],
        offered: null,
      },
      {
        name: 'practice after a wipe',
        list: [info({ name: 'neu', runs: 3 }), info({ kind: 'before-wipe' }), info()],
        offered: 'neu',
      },
      {
        name: 'a damaged one before a wipe',
        list: [info({ damaged: true }), info({ kind: 'before-wipe' })],
        offered: null,
      },
      { name: 'before an import', list: [info({ name: 'import', kind: 'before-import' })], offered: 'import' },
    ];
    for (const c of cases) expect(backupToOffer(c.list)?.name ?? null, c.name).toBe(c.offered);
  });
});

describe('when a backup or the tip is due', () => {
  it.each([
    { name: 'never made', last: null, now: local(2026, 12, 12, 9), due: true },
    { name: 'ten minutes later', last: local(2026, 12, 12, 9), now: local(2026, 12, 12, 9, 14), due: false },
    {
      name: 'half an hour later',
      last: local(2026, 12, 12, 9),
      now: local(2026, 12, 12, 9) + BACKUP_INTERVAL_MS,
      due: true,
    },
    { name: 'first run of the next day', last: local(2026, 12, 12, 23, 50), now: local(2026, 12, 13, 0, 1), due: true },
  ])('backup: $name', ({ last, now, due }) => expect(backupDue(last, now)).toBe(due));

  it('shows the tip once a week until the learner has exported', () => {
    const now = local(2026, 12, 12);
    expect(tipDue(false, null, now)).toBe(true);
    expect(tipDue(false, now - TIP_INTERVAL_MS + 1, now)).toBe(false);
    expect(tipDue(false, now - TIP_INTERVAL_MS, now)).toBe(true);
    expect(tipDue(true, null, now)).toBe(false);
  });
});

describe('the hand-over', () => {
  it('reads back as the same export file, whatever the slice and piece sizes', () => {
    for (const runs of [0, 1, 7, 1001]) {
      for (const [perPiece, size] of [
        [3, 10],
        [500, 1 << 18],
      ]) {
        const text = [...slices(exportPieces(file(runs), perPiece), size)];
        expect(text.every((s) => s.length <= size)).toBe(true);
        expect(JSON.parse(text.join(''))).toEqual(file(runs));
      }
    }
  });

  /** A service that keeps the slices and answers the commit with its event. */
  function fakeService(answer: (text: string) => { ok: boolean; error?: string }) {
    const log: string[] = [];
    let handler: ((e: { payload: unknown }) => void) | null = null;
    let text = '';
    const bridge: BackupBridge = {
      invoke: <T>(command: string, args?: Record<string, unknown>) => {
        log.push(command);
        if (command === 'sicherung_append') text += args!.text as string;
        if (command === 'sicherung_commit') {
          const outcome = answer(text);
          setTimeout(() => handler?.({ payload: { id: 9, ...outcome, backup: outcome.ok ? info() : undefined } }));
        }
        return Promise.resolve((command === 'sicherung_begin' ? { id: 9 } : null) as T);
      },
      listen: <T>(_event: string, h: (e: { payload: T }) => void) => {
        handler = h as (e: { payload: unknown }) => void;
        return () => (handler = null);
      },
    };
    return { bridge, log, text: () => text };
  }

  it('sends begin, slices with a task between them, commit, and resolves with the written backup', async () => {
    const service = fakeService(() => ({ ok: true }));
    let yields = 0;
    const written = await writeBackup(service.bridge, file(3), 'daily', () => {
      yields++;
      return Promise.resolve();
    });
    expect(written.runs).toBe(1234);
    expect(service.log).toEqual(['sicherung_begin', 'sicherung_append', 'sicherung_commit']);
    expect(yields).toBe(1);
    expect(JSON.parse(service.text())).toEqual(file(3));
  });

  it("rejects with the service's German text", async () => {
    const service = fakeService(() => ({ ok: false, error: 'Sicherung konnte nicht gespeichert werden: kein Platz' }));
    await expect(writeBackup(service.bridge, file(1), 'before-import', () => Promise.resolve())).rejects.toThrow(
      'Sicherung konnte nicht gespeichert werden: kein Platz',
    );
  });
});
