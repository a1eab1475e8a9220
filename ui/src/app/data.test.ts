// @vitest-environment jsdom
import { IDBFactory } from 'fake-indexeddb';
import { beforeEach, describe, expect, it } from 'vitest';
import {
  buildExport,
  exportFileName,
  importData,
  importFailedText,
  serializeExport,
  validateImport,
  wipeAll,
} from './data';
import { attachDataCard, type DataCard } from './data.dom';
import type { HistoryEntry } from '../storage/db';
import { HISTORY_SLICE, TastoraDb } from '../storage/db.dom';
import { renderPage } from './page.dom';
import { computeSummary } from './summary';
import { takeCarriedFigures } from './summary.dom';
import { DAILY_KEY, MemoryStore, SETTINGS_KEY, defaultSettings } from '../storage/settings';

const stat = (hits: number) => ({ hits, errors: 0, ewmaMs: 180, confusions: { x: 1 } });
const progress = (layoutId: string) => ({
  schema: 2,
  layoutId,
  keys: { a: stat(3) },
  bigrams: {},
  fingers: { L5: stat(3) },
  keyTempo: { a: { targetWpm: 17, stableRuns: 1 } },
});
const history = (i: number, layoutId = 'qwertz-de'): HistoryEntry => ({
  chars: i,
  errors: 1,
  durationMs: 100 * i,
  accuracy: 0.5,
  wpm: i,
  at: 1_700_000_000_000 + i,
  layoutId,
  lessonIndex: 2,
});
const valid = (over: Record<string, unknown> = {}) => ({
  format: 'tastora-export',
  version: 1,
  dbVersion: 3,
  exportedAt: '2025-01-31T18:04:05.123Z',
  settings: { lessonIndex: 3 },
  progress: [progress('qwerty-us')],
  history: [history(1)],
  alltag: [],
  ...over,
});

async function snapshot(db: TastoraDb) {
  return {
    progress: await db.readAll('progress'),
    history: await db.readAll('history'),
    alltag: await db.readAll('alltag'),
  };
}

let factory: IDBFactory;
let db: TastoraDb;
let store: MemoryStore;

/** A database and store with one record in each place. */
async function filled() {
  await db.saveProgress('qwertz-de', { keys: { s: stat(2) }, bigrams: {}, fingers: {} }, {});
  await db.saveAlltag('qwertz-de', { keys: { e: stat(9) }, bigrams: { en: stat(4) }, fingers: {} });
  await db.addHistory(history(7));
  await db.addHistory(history(8, 'qwerty-us'));
  store.setItem(SETTINGS_KEY, '{"layoutId":"qwerty-us","lessonIndex":5,"custom":"bleibt"}');
  store.setItem(DAILY_KEY, '{"days":{"2025-01-01":5000},"doneOn":null}');
  store.setItem('tq.alltagUeben', '0');
  store.setItem('other', 'fremd');
}

beforeEach(() => {
  factory = new IDBFactory();
  db = new TastoraDb(factory, () => 42);
  store = new MemoryStore();
});

describe('validateImport', () => {
  const cases: { name: string; doc: unknown; message: string }[] = [
    { name: 'a JSON list', doc: [valid()], message: 'Keine Export-Datei des Tastora-Trainers.' },
    { name: 'a text', doc: 'tastora-export', message: 'Keine Export-Datei des Tastora-Trainers.' },
    { name: 'null', doc: null, message: 'Keine Export-Datei des Tastora-Trainers.' },
    { name: 'another format', doc: valid({ format: 'other' }), message: 'Keine Export-Datei des Tastora-Trainers.' },
    { name: 'version 2', doc: valid({ version: 2 }), message: 'Export-Version 2 wird nicht unterstützt.' },
    { name: 'version 1.5', doc: valid({ version: 1.5 }), message: 'Export-Version 1.5 wird nicht unterstützt.' },
    { name: 'version as text', doc: valid({ version: '1' }), message: 'Export-Version 1 wird nicht unterstützt.' },
    { name: 'version null', doc: valid({ version: null }), message: 'Export-Version null wird nicht unterstützt.' },
    {
      name: 'no version',
      doc: valid({ version: undefined }),
      message: 'Export-Version undefined wird nicht unterstützt.',
    },
    { name: 'no history', doc: valid({ history: undefined }), message: 'Export-Datei ist unvollständig.' },
    { name: 'progress not a list', doc: valid({ progress: {} }), message: 'Export-Datei ist unvollständig.' },
    { name: 'settings null', doc: valid({ settings: null }), message: 'Export-Datei ist unvollständig.' },
    { name: 'settings a text', doc: valid({ settings: 'x' }), message: 'Export-Datei ist unvollständig.' },
    {
      name: 'progress entry without layout id',
      doc: valid({ progress: [progress('a'), { schema: 2 }] }),
      message: 'Fortschrittsdaten sind fehlerhaft.',
    },
    {
      name: 'progress entry with numeric layout id',
      doc: valid({ progress: [{ layoutId: 1 }] }),
      message: 'Fortschrittsdaten sind fehlerhaft.',
    },
    { name: 'progress entry a list', doc: valid({ progress: [[]] }), message: 'Fortschrittsdaten sind fehlerhaft.' },
  ];
  it.each(cases)('rejects $name', ({ doc, message }) => {
    let caught: unknown;
    try {
      validateImport(doc);
    } catch (err) {
      caught = err;
    }
    expect(importFailedText(caught)).toBe(`Import fehlgeschlagen: ${message}`);
  });

  it('accepts a list as settings, an older version, and skips bad everyday records', () => {
    const result = validateImport(
      valid({
        settings: [],
        version: 0,
        history: [5, 'x'],
        alltag: [3, { keys: {} }, { layoutId: 'qwertz-de' }, null],
      }),
    );
    expect(result.alltag).toEqual([{ layoutId: 'qwertz-de' }]);
    expect(result.history).toEqual([5, 'x']);
    expect(validateImport(valid({ alltag: 'none' })).alltag).toEqual([]);
  });
});

describe('export', () => {
  it('gives empty lists for an empty database and names the file by the UTC date', async () => {
    // 00:30 on 1 Feb in a zone east of UTC is still 31 Jan in UTC.
    const file = await buildExport(db, store, () => Date.UTC(2025, 0, 31, 23, 30, 0, 7));
    expect(file).toEqual({
      format: 'tastora-export',
      version: 1,
      dbVersion: 3,
      exportedAt: '2025-01-31T23:30:00.007Z',
      settings: defaultSettings(),
      progress: [],
      history: [],
      alltag: [],
    });
    expect(exportFileName(file)).toBe('tastora-export-2025-01-31.json');
    expect(serializeExport(file)).toMatch(/^\{\n {2}"format": "tastora-export",\n {2}"version": 1,/);
  });

  it('round-trips through import into a wiped database', async () => {
    await filled();
    const file = JSON.parse(serializeExport(await buildExport(db, store))) as Record<string, unknown>;
    expect(file.settings).toEqual({ ...defaultSettings(), layoutId: 'qwerty-us', lessonIndex: 5, custom: 'bleibt' });
    const before = await snapshot(db);
    expect(before.history).toHaveLength(2);

    await wipeAll(db, store, null);
    const fresh = new TastoraDb(factory, () => 99);
    await fresh.addHistory(history(99));
    await importData(file, fresh, store);
    expect(await snapshot(fresh)).toEqual(before);
    expect(JSON.parse(store.getItem(SETTINGS_KEY) as string)).toEqual({
      ...(file.settings as object),
      savedAt: expect.any(Number),
    });
  });
});

describe('import', () => {
  it('replaces the stores, keeps daily log and everyday keys, and lays settings over the defaults', async () => {
    await filled();
    const doc = valid({ alltag: [3, { layoutId: 'qwerty-us', updatedAt: 1, keys: {} }] });
    await importData(doc, db, store, undefined, () => 1234);
    expect(await snapshot(db)).toEqual({
      progress: [progress('qwerty-us')],
      history: [history(1)],
      alltag: [{ layoutId: 'qwerty-us', updatedAt: 1, keys: {} }],
    });
    expect(JSON.parse(store.getItem(SETTINGS_KEY) as string)).toEqual({
      ...defaultSettings(),
      lessonIndex: 3,
      savedAt: 1234,
    });
    expect(store.getItem(DAILY_KEY)).not.toBeNull();
    expect(store.getItem('tq.alltagUeben')).toBe('0');
    // Held until the reload, so an everyday save at unload cannot write into the imported data.
    expect(db.busy).toBe(true);
  });

  it('changes nothing when a write fails, and releases the database', async () => {
    await filled();
    const before = await snapshot(db);
    const settingsBefore = store.getItem(SETTINGS_KEY);
    const doc = valid({ history: [history(1), { notStorable: () => 0 }] });
    await expect(importData(doc, db, store)).rejects.toThrow();
    expect(await snapshot(db)).toEqual(before);
    expect(store.getItem(SETTINGS_KEY)).toBe(settingsBefore);
    expect(db.busy).toBe(false);
    await db.addHistory(history(3));
  });

  it('changes nothing when the settings do not fit, and says the storage is full', async () => {
    await filled();
    const before = await snapshot(db);
    const settingsBefore = store.getItem(SETTINGS_KEY);
    const full = new MemoryStore();
    full.setItem(SETTINGS_KEY, settingsBefore as string);
    full.setItem = () => {
      throw new DOMException('quota', 'QuotaExceededError');
    };
    const failure = await importData(valid(), db, full).catch((err: unknown) => err);
    expect(importFailedText(failure)).toBe('Import fehlgeschlagen: Der Speicherplatz ist voll.');
    expect(await snapshot(db)).toEqual(before);
    expect(full.getItem(SETTINGS_KEY)).toBe(settingsBefore);
    expect(db.busy).toBe(false);
  });

  it('changes nothing when a write fails after thousands of entries are written', async () => {
    await filled();
    const before = await snapshot(db);
    const many = Array.from({ length: HISTORY_SLICE + 10 }, (_, i) => history(i));
    many[HISTORY_SLICE + 5] = { notStorable: () => 0 } as unknown as HistoryEntry;
    const heard: number[] = [];
    await expect(importData(valid({ history: many }), db, store, (n) => heard.push(n))).rejects.toThrow();
    // The first slice was written and reported before the failing one: it must be rolled back too.
    expect(heard).toEqual([HISTORY_SLICE]);
    expect(await snapshot(db)).toEqual(before);
    expect(db.busy).toBe(false);
  });
});

describe('wipe', () => {
  it('deletes the database and every tq. key, resets the panel, and holds later saves', async () => {
    await filled();
    const calls: string[] = [];
    const wiping = wipeAll(db, store, async () => {
      calls.push('resetAlltag');
    });
    // A periodic everyday save arriving meanwhile must not create the database again.
    const lateSave = db.saveAlltag('qwertz-de', { keys: {}, bigrams: {}, fingers: {} });
    await wiping;
    await new Promise((r) => setTimeout(r, 20));
    expect(calls).toEqual(['resetAlltag']);
    expect(store.toObject()).toEqual({ other: 'fremd' });
    expect(await factory.databases()).toEqual([]);
    void lateSave;
  });

  it('stops at a failing step and lets the page go on', async () => {
    await filled();
    await expect(
      wipeAll(db, store, async () => {
        throw new Error('service');
      }),
    ).rejects.toThrow('service');
    expect(store.toObject()).toEqual({ other: 'fremd' });
    expect(db.busy).toBe(false);
    expect(await db.loadHistory()).toEqual([]);
  });
});

describe('the data card', () => {
  let card: DataCard;
  let log: string[];
  let answer: boolean;
  let panelReset: number;
  let onDownload: () => void;

  const status = () => document.getElementById('datenStatus')?.textContent ?? '';
  const fileOf = (text: string) => ({ text }) as unknown as File;

  beforeEach(async () => {
    document.body.innerHTML = '<div id="app"></div>';
    renderPage(document.getElementById('app') as HTMLElement);
    log = [];
    answer = true;
    panelReset = 0;
    onDownload = () => {};
    await filled();
    card = attachDataCard(document, {
      db,
      store,
      panel: () => ({
        focusFor: () => [],
        setLayout: () => {},
        resetAlltag: async () => {
          panelReset++;
        },
      }),
      wallNow: () => Date.UTC(2025, 5, 1),
      download: (name, text, type) => {
        log.push(`download ${name} ${type} ${JSON.parse(text).history.length}`);
        onDownload();
      },
      confirm: (q) => {
        log.push(`confirm ${q.split(' ')[0]}`);
        return answer;
      },
      reload: () => log.push('reload'),
      readFile: async (f) => (f as unknown as { text: string }).text,
      onError: (e) => log.push(`error ${String(e)}`),
    });
  });

  it('exports with a download and a status line', async () => {
    // Waits for the download itself: a fixed pause was too short on a busy machine.
    const downloaded = new Promise<void>((resolve) => (onDownload = resolve));
    document.getElementById('export')?.click();
    await downloaded;
    expect(log).toEqual(['download tastora-export-2025-06-01.json application/json 2']);
    expect(status()).toBe('Exportiert: 1 Layout(s), 2 Übungen.');
  });

  it('reports a syntax error without asking', async () => {
    await card.importFile(fileOf('{nope'));
    expect(log).toEqual([]);
    expect(status()).toMatch(/^Import fehlgeschlagen: \S/);
  });

  it.each([
    { name: 'declined', text: JSON.stringify(valid()), yes: false, status: '', after: ['confirm Import'] },
    {
      name: 'a bad file',
      text: JSON.stringify(valid({ version: 2 })),
      yes: true,
      status: 'Import fehlgeschlagen: Export-Version 2 wird nicht unterstützt.',
      after: ['confirm Import'],
    },
  ])('changes nothing when $name', async ({ text, yes, status: expected, after }) => {
    const before = await snapshot(db);
    const storeBefore = store.toObject();
    answer = yes;
    await card.importFile(fileOf(text));
    expect(log).toEqual(after);
    expect(status()).toBe(expected);
    expect(await snapshot(db)).toEqual(before);
    expect(store.toObject()).toEqual(storeBefore);
  });

  it("clears the last import's error when the next import is declined", async () => {
    await card.importFile(fileOf('{nope'));
    expect(status()).toMatch(/^Import fehlgeschlagen/);
    answer = false;
    await card.importFile(fileOf(JSON.stringify(valid())));
    expect(status()).toBe('');
  });

  it('shows the import progress in the status line while it writes', async () => {
    const many = Array.from({ length: 2 * HISTORY_SLICE + 1 }, (_, i) => history(i));
    const seen: string[] = [];
    const watcher = new MutationObserver(() => seen.push(status()));
    watcher.observe(document.getElementById('datenStatus') as HTMLElement, { childList: true, characterData: true });
    await card.importFile(fileOf(JSON.stringify(valid({ history: many }))));
    watcher.disconnect();
    expect(seen).toEqual([
      'Importiere …',
      'Importiere … 5.000 von 10.001 Übungen',
      'Importiere … 10.000 von 10.001 Übungen',
      'Importiere … 10.001 von 10.001 Übungen',
    ]);
    expect(log).toEqual(['confirm Import', 'reload']);
    expect(await db.readAll('history')).toHaveLength(many.length);
  });

  it('imports a good file and reloads, leaving the summary figures for the reloaded page', async () => {
    sessionStorage.clear();
    const now = Date.now();
    const recent = (i: number, layoutId?: string) => ({ ...history(i, layoutId), at: now - 1000 * i });
    const file = valid({ history: [history(1), recent(2, 'qwerty-us'), recent(3), history(4)] });
    await card.importFile(fileOf(JSON.stringify(file)));
    expect(log).toEqual(['confirm Import', 'reload']);
    expect((await db.readAll('progress')).map((p) => (p as { layoutId: string }).layoutId)).toEqual(['qwerty-us']);
    expect(card.busy).toBe(true);
    // The reloaded page opens its own connection; the store still matches the carried mark.
    const carried = takeCarriedFigures(sessionStorage, Date.now());
    expect(await new TastoraDb(factory).loadHistoryUnless(carried!.mark)).toBeNull();
    expect(carried!.aggregates.figures('qwertz-de', now)).toEqual(computeSummary(file.history, 'qwertz-de', now));
    expect(carried!.aggregates.figures('qwertz-de', now).weekCount).toBe(1);
    expect(sessionStorage.length).toBe(0);
    await card.importFile(null);
    expect(log).toHaveLength(2);
  });

  it('wipes after confirmation only, resetting the panel and reloading', async () => {
    answer = false;
    await card.wipe();
    expect(log).toEqual(['confirm Wirklich']);
    expect(store.getItem(SETTINGS_KEY)).not.toBeNull();
    answer = true;
    await card.wipe();
    expect(log).toEqual(['confirm Wirklich', 'confirm Wirklich', 'reload']);
    expect(panelReset).toBe(1);
    expect(store.toObject()).toEqual({ other: 'fremd' });
  });
});
