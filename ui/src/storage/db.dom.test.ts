import { IDBFactory, IDBKeyRange as FakeKeyRange } from 'fake-indexeddb';
import { beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { emptyStats, type StatsSet } from '../core';
import { type HistoryEntry } from './db';
import { TastoraDb } from './db.dom';

/** Opens the database at an old version with the test's own upgrade, fills it and closes it. */
function buildOld(
  factory: IDBFactory,
  version: number,
  setUp: (db: IDBDatabase) => void,
  fill: (tx: IDBTransaction) => void,
) {
  return new Promise<void>((resolve, reject) => {
    const req = factory.open('tastora', version);
    req.onupgradeneeded = () => setUp(req.result);
    req.onerror = () => reject(req.error);
    req.onsuccess = () => {
      const db = req.result;
      const tx = db.transaction([...db.objectStoreNames], 'readwrite');
      fill(tx);
      tx.oncomplete = () => {
        db.close();
        resolve();
      };
      tx.onabort = () => reject(tx.error);
    };
  });
}

function v1Stores(db: IDBDatabase) {
  db.createObjectStore('kv');
  db.createObjectStore('history', { autoIncrement: true });
}

function rawGetAll(factory: IDBFactory, store: string): Promise<unknown[]> {
  return new Promise((resolve, reject) => {
    const req = factory.open('tastora');
    req.onsuccess = () => {
      const db = req.result;
      const get = db.transaction(store).objectStore(store).getAll();
      get.onsuccess = () => {
        db.close();
        resolve(get.result);
      };
      get.onerror = () => reject(get.error);
    };
    req.onerror = () => reject(req.error);
  });
}

const stat = (hits: number, ewmaMs: number | null = null, errors = 0) => ({ hits, errors, ewmaMs, confusions: {} });

function entry(i: number, layoutId = 'qwertz-de'): HistoryEntry {
  return {
    chars: 100 + i,
    errors: i,
    durationMs: 1000 * i,
    accuracy: 0.9,
    wpm: 30 + i,
    at: 1_700_000_000_000 + i,
    layoutId,
    lessonIndex: i,
  };
}

let factory: IDBFactory;
beforeEach(() => {
  factory = new IDBFactory();
});

describe('a new database', () => {
  it('has the four stores and yields empty records', async () => {
    const db = new TastoraDb(factory);
    expect(await db.loadProgress('qwertz-de')).toEqual({ stats: emptyStats(), tempos: {} });
    expect(await db.loadAlltag('qwertz-de')).toEqual(emptyStats());
    expect(await db.loadHistory()).toEqual([]);
    const conn = await db.connection();
    expect(conn.version).toBe(3);
    expect([...conn.objectStoreNames].sort()).toEqual(['alltag', 'history', 'kv', 'progress']);
  });
});

describe('records', () => {
  const stats: StatsSet = { keys: { a: stat(3, 200) }, bigrams: { ' a': stat(1) }, fingers: { L5: stat(3, 200) } };

  it('saves progress as one record per layout, the later save winning', async () => {
    const db = new TastoraDb(factory);
    await db.saveProgress('qwertz-de', emptyStats(), {});
    await db.saveProgress('qwertz-de', stats, { a: { targetWpm: 18, stableRuns: 1 } });
    expect(await db.loadProgress('qwertz-de')).toEqual({ stats, tempos: { a: { targetWpm: 18, stableRuns: 1 } } });
    expect(await db.readAll('progress')).toEqual([
      { schema: 2, layoutId: 'qwertz-de', ...stats, keyTempo: { a: { targetWpm: 18, stableRuns: 1 } } },
    ]);
    expect(await db.loadProgress('qwerty-us')).toEqual({ stats: emptyStats(), tempos: {} });
  });

  it('stamps everyday statistics with the injected clock', async () => {
    const db = new TastoraDb(factory, () => 1234);
    await db.saveAlltag('qwerty-us', stats);
    expect(await db.readAll('alltag')).toEqual([{ layoutId: 'qwerty-us', updatedAt: 1234, ...stats }]);
    expect(await db.loadAlltag('qwerty-us')).toEqual(stats);
  });

  it('keeps history in insertion order and counts keys on after a replace', async () => {
    const db = new TastoraDb(factory);
    expect(await db.addHistory(entry(1))).toBe(1);
    expect(await db.addHistory(entry(2))).toBe(2);
    expect(await db.loadHistory()).toEqual([entry(1), entry(2)]);
    await db.replaceAll({ progress: [], history: [entry(3)], alltag: [] });
    expect(await db.addHistory(entry(4))).toBe(4);
    expect(await db.loadHistory()).toEqual([entry(3), entry(4)]);
  });

  // Entries 1…5 were written at …001 to …005; 4 is of another layout, 5 is damaged.
  it.each([
    { after: 0, found: 3, why: 'passes the damaged entry and the other layout' },
    { after: 1_700_000_000_003, found: null, why: 'stops at the first entry not written after the time' },
    { after: 1_700_000_000_002, found: 3, why: 'takes the entry written after the time' },
  ])('finds the newest run of a layout since a time: $why', async ({ after, found }) => {
    const db = new TastoraDb(factory);
    for (const i of [1, 2, 3]) await db.addHistory(entry(i));
    await db.addHistory(entry(4, 'qwerty-us'));
    await db.addHistory({ ...entry(5), lessonIndex: -1 });
    const run = await db.newestRunSince('qwertz-de', after);
    expect(run?.lessonIndex ?? null).toBe(found);
  });

  it('fails a save whose record lacks a valid key and keeps earlier saves', async () => {
    const db = new TastoraDb(factory);
    await db.saveProgress('qwertz-de', stats, {});
    await expect(db.saveProgress(undefined as unknown as string, stats, {})).rejects.toThrow();
    expect((await db.loadProgress('qwertz-de')).stats).toEqual(stats);
  });
});

describe('damaged stored records', () => {
  const cases: { name: string; record: Record<string, unknown>; keys: unknown; tempos: unknown }[] = [
    {
      name: 'maps that are not objects',
      record: { keys: 'x', bigrams: [1], fingers: null, keyTempo: 5 },
      keys: {},
      tempos: {},
    },
    { name: 'missing maps', record: {}, keys: {}, tempos: {} },
    {
      name: 'key statistics with bad fields',
      record: {
        keys: {
          a: { hits: -1, errors: 'x', ewmaMs: 'slow', confusions: { s: 2, d: -1, f: 'y' } },
          b: 7,
          c: { hits: 4, errors: 1, ewmaMs: 150, confusions: [] },
        },
        keyTempo: { a: { targetWpm: 'fast', stableRuns: 9 }, b: null, c: { targetWpm: 21, stableRuns: 2 } },
      },
      keys: { a: { hits: 0, errors: 0, ewmaMs: null, confusions: { s: 2 } }, c: stat(4, 150, 1) },
      tempos: { a: { targetWpm: 15, stableRuns: 0 }, c: { targetWpm: 21, stableRuns: 2 } },
    },
  ];
  it.each(cases)('loads progress with $name', async ({ record, keys, tempos }) => {
    await buildOld(
      factory,
      3,
      (db) => {
        v1Stores(db);
        db.createObjectStore('progress', { keyPath: 'layoutId' });
        db.createObjectStore('alltag', { keyPath: 'layoutId' });
      },
      (tx) => {
        tx.objectStore('progress').put({ schema: 2, layoutId: 'qwertz-de', ...record });
        tx.objectStore('alltag').put({ layoutId: 'qwertz-de', ...record });
      },
    );
    const db = new TastoraDb(factory);
    const progress = await db.loadProgress('qwertz-de');
    expect(progress.stats.keys).toEqual(keys);
    expect(progress.tempos).toEqual(tempos);
    expect((await db.loadAlltag('qwertz-de')).keys).toEqual(keys);
    // Reading repaired nothing in storage: the damaged record is still there as it was.
    expect(((await db.readAll('progress'))[0] as Record<string, unknown>).keys).toEqual(record.keys);
  });
});

describe('upgrade', () => {
  it('converts version-1 statistics and tempo into progress records', async () => {
    await buildOld(factory, 1, v1Stores, (tx) => {
      const kv = tx.objectStore('kv');
      kv.put({ f: stat(10, 200), g: stat(30, 300), '✓': stat(1) }, 'stats:qwertz-de');
      kv.put({ targetWpm: 22, other: 1 }, 'tempo:qwertz-de');
      kv.put({ targetWpm: 30 }, 'tempo:qwerty-us');
      kv.put({ j: stat(2) }, 'stats:unknown-layout');
      kv.put('keep me', 'note');
      tx.objectStore('history').add(entry(1));
    });
    const db = new TastoraDb(factory);
    const records = await db.readAll('progress');
    expect(records).toEqual([
      { schema: 2, layoutId: 'qwerty-us', keys: {}, bigrams: {}, fingers: {}, keyTempo: {} },
      {
        schema: 2,
        layoutId: 'qwertz-de',
        keys: { f: stat(10, 200), g: stat(30, 300), '✓': stat(1) },
        bigrams: {},
        // Per-finger sums over the layout; a character on no key is left out.
        fingers: { L2: { hits: 40, errors: 0, ewmaMs: 275, confusions: {} } },
        keyTempo: {
          f: { targetWpm: 22, stableRuns: 0 },
          g: { targetWpm: 22, stableRuns: 0 },
          '✓': { targetWpm: 22, stableRuns: 0 },
        },
      },
      // An unknown id is converted over the first layout, with the start tempo when no tempo key exists.
      {
        schema: 2,
        layoutId: 'unknown-layout',
        keys: { j: stat(2) },
        bigrams: {},
        fingers: { R2: stat(2) },
        keyTempo: { j: { targetWpm: 15, stableRuns: 0 } },
      },
    ]);
    expect(await rawGetAll(factory, 'kv')).toHaveLength(5);
    expect(await db.loadHistory()).toEqual([entry(1)]);
    expect(await db.readAll('alltag')).toEqual([]);
  });

  it('converts damaged version-1 statistics instead of failing the open', async () => {
    await buildOld(factory, 1, v1Stores, (tx) => {
      tx.objectStore('kv').put({ a: { hits: 'many' }, s: 'junk' }, 'stats:qwertz-de');
      tx.objectStore('kv').put('not an object', 'tempo:qwertz-de');
    });
    const db = new TastoraDb(factory);
    const { stats, tempos } = await db.loadProgress('qwertz-de');
    expect(stats.keys).toEqual({ a: stat(0) });
    expect(tempos).toEqual({ a: { targetWpm: 15, stableRuns: 0 } });
  });

  it('adds only the everyday store to a version-2 database', async () => {
    const record = { schema: 2, layoutId: 'qwertz-de', keys: { a: stat(1) }, bigrams: {}, fingers: {}, keyTempo: {} };
    await buildOld(
      factory,
      2,
      (db) => {
        v1Stores(db);
        db.createObjectStore('progress', { keyPath: 'layoutId' });
      },
      (tx) => {
        tx.objectStore('progress').put(record);
        tx.objectStore('kv').put({ x: stat(5) }, 'stats:qwerty-us');
      },
    );
    const db = new TastoraDb(factory);
    expect(await db.readAll('progress')).toEqual([record]);
    expect(await db.readAll('alltag')).toEqual([]);
  });
});

describe('connection', () => {
  it('remembers a failed open until closed, and the wipe can still delete', async () => {
    await buildOld(factory, 4, v1Stores, () => {});
    const db = new TastoraDb(factory);
    const first = await db.loadHistory().catch((e: unknown) => e);
    expect(first).toBeInstanceOf(Error);
    expect(await db.loadProgress('qwertz-de').catch((e: unknown) => e)).toBe(first);
    await db.close();
    await db.deleteDatabase();
    expect(await db.loadHistory()).toEqual([]);
    expect((await db.connection()).version).toBe(3);
  });

  it('closes and deletes the database', async () => {
    const db = new TastoraDb(factory);
    await db.addHistory(entry(1));
    await db.close();
    await db.deleteDatabase();
    expect(await factory.databases()).toEqual([]);
  });

  it('holds ordinary operations while writes are held', async () => {
    const db = new TastoraDb(factory, () => 5);
    await db.connection();
    const release = db.holdWrites();
    expect(db.busy).toBe(true);
    let saved = false;
    const save = db.saveAlltag('qwertz-de', emptyStats()).then(() => (saved = true));
    await db.replaceAll({ progress: [], history: [], alltag: [] });
    expect(await db.readAll('alltag')).toEqual([]);
    expect(saved).toBe(false);
    release();
    await save;
    expect(db.busy).toBe(false);
    expect(await db.readAll('alltag')).toHaveLength(1);
  });
});

describe('replaceAll', () => {
  it('leaves all three stores unchanged when a write fails', async () => {
    const db = new TastoraDb(factory, () => 1);
    await db.saveProgress('qwertz-de', emptyStats(), {});
    await db.saveAlltag('qwertz-de', emptyStats());
    await db.addHistory(entry(1));
    const before = await Promise.all([db.readAll('progress'), db.readAll('history'), db.readAll('alltag')]);
    const failing = [
      { progress: [{ layoutId: 'qwerty-us' }, { noKey: true }], history: [], alltag: [] },
      { progress: [], history: [entry(2), { fn: () => 1 }], alltag: [] },
      { progress: [], history: [], alltag: [{ layoutId: 'qwerty-us' }, { layoutId: {} }] },
    ];
    for (const data of failing) {
      await expect(db.replaceAll(data)).rejects.toThrow();
      expect(await Promise.all([db.readAll('progress'), db.readAll('history'), db.readAll('alltag')])).toEqual(before);
    }
  });
});

describe('readAllInParts', () => {
  // The page's engine has key ranges as a global; the stand-in database brings its own.
  beforeAll(() => {
    globalThis.IDBKeyRange ??= FakeKeyRange as unknown as typeof IDBKeyRange;
  });

  it.each([
    { stored: 0, perPart: 3, pauses: 0 },
    { stored: 7, perPart: 3, pauses: 2 },
    // A last part that is exactly full needs one more, empty read to know it was the last.
    { stored: 6, perPart: 3, pauses: 2 },
  ])('$stored entries, $perPart per part: the same values as readAll', async ({ stored, perPart, pauses }) => {
    const db = new TastoraDb(factory, () => 1);
    for (let i = 1; i <= stored; i++) await db.addHistory(entry(i));
    let paused = 0;
    const values = await db.readAllInParts('history', perPart, async () => {
      paused += 1;
    });
    expect(values).toEqual(await db.readAll('history'));
    expect(paused).toBe(pauses);
  });

  it('takes a run stored between two parts, and loses none before it', async () => {
    const db = new TastoraDb(factory, () => 1);
    for (let i = 1; i <= 4; i++) await db.addHistory(entry(i));
    const values = await db.readAllInParts('history', 2, async () => {
      if ((await db.readAll('history')).length === 4) await db.addHistory(entry(5));
    });
    expect(values).toEqual([1, 2, 3, 4, 5].map((i) => entry(i)));
  });
});
