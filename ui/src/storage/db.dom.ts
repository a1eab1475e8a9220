// The page's object database `tastora` behind promises: one shared connection per page, and the
// upgrade steps carried out on the real stores.
import { emptyStats } from '../core';
import type { StatsSet, TempoMap } from '../core';
import {
  cleanTempoMap,
  DB_NAME,
  DB_VERSION,
  isObject,
  progressFromVersion1Store,
  statsFromRecord,
  storedRun,
  STORE_ALLTAG,
  STORE_HISTORY,
  STORE_KV,
  STORE_PROGRESS,
  upgradeSteps,
  type AlltagRecord,
  type Database,
  type DataStore,
  type HistoryEntry,
  type HistoryMark,
  type Progress,
  type ProgressRecord,
  type Replacement,
  type StoredRun,
} from './db';

/** History entries queued per step of an import; a step is the unit of progress shown. */
export const HISTORY_SLICE = 5000;

// ---------------------------------------------------------------------------------------------
// Promise wrappers.

function requestResult<T>(request: IDBRequest<T>): Promise<T> {
  return new Promise((resolve, reject) => {
    request.onsuccess = () => resolve(request.result);
    request.onerror = () => reject(request.error ?? new Error('Datenbankanfrage fehlgeschlagen'));
  });
}

function committed(tx: IDBTransaction): Promise<void> {
  return new Promise((resolve, reject) => {
    tx.oncomplete = () => resolve();
    tx.onabort = () => reject(tx.error ?? new Error('Datenbanktransaktion abgebrochen'));
  });
}

/** Runs synchronous request set-up inside a transaction; a throw (for example a missing key) aborts it. */
function within(tx: IDBTransaction, fill: () => void): Promise<void> {
  const done = committed(tx);
  try {
    fill();
  } catch (err) {
    done.catch(() => {});
    try {
      tx.abort();
    } catch {
      // Already finished; nothing was written by this transaction anyway.
    }
    return Promise.reject(err);
  }
  return done;
}

// ---------------------------------------------------------------------------------------------
// Upgrade.

function upgrade(db: IDBDatabase, tx: IDBTransaction, oldVersion: number, fail: (err: unknown) => void): void {
  for (const step of upgradeSteps(oldVersion)) {
    const store = db.createObjectStore(step.name, { keyPath: step.keyPath, autoIncrement: step.autoIncrement });
    if (step.fromVersion1) convertVersion1(tx.objectStore(STORE_KV), store, fail);
  }
}

function convertVersion1(kv: IDBObjectStore, progress: IDBObjectStore, fail: (err: unknown) => void): void {
  const entries: [string, unknown][] = [];
  const cursorRequest = kv.openCursor();
  cursorRequest.onsuccess = () => {
    try {
      const cursor = cursorRequest.result;
      if (cursor) {
        entries.push([String(cursor.key), cursor.value]);
        cursor.continue();
        return;
      }
      for (const record of progressFromVersion1Store(entries)) progress.put(record);
    } catch (err) {
      fail(err);
    }
  };
}

/**
 * The database `tastora`: opened at the first operation, the pending or open connection shared by
 * all later ones; a failed open is remembered and every later operation fails with its error.
 *
 * While writes are held (import, wipe) every ordinary operation waits, so a periodic everyday save
 * cannot slip a record into the replaced stores or re-create a database that is being deleted.
 * The whole-store operations used by export, import and wipe do not wait.
 */
export class TastoraDb implements Database {
  private conn: Promise<IDBDatabase> | null = null;
  private gate: Promise<void> | null = null;

  constructor(
    private readonly factory: IDBFactory,
    private readonly now: () => number = Date.now,
  ) {}

  /** True while an import or wipe holds the database. */
  get busy(): boolean {
    return this.gate !== null;
  }

  /**
   * Makes ordinary operations wait until the returned release is called. A successful import or
   * wipe never releases: the page reloads, and a save still waiting then is dropped with the page.
   */
  holdWrites(): () => void {
    let release!: () => void;
    const gate = new Promise<void>((resolve) => (release = resolve));
    this.gate = gate;
    return () => {
      if (this.gate === gate) this.gate = null;
      release();
    };
  }

  /** The shared connection, opened on first use. */
  connection(): Promise<IDBDatabase> {
    if (!this.conn) {
      this.conn = this.open();
      // Remembered for later callers; keeps an unobserved failure from being reported as unhandled.
      this.conn.catch(() => {});
    }
    return this.conn;
  }

  private open(): Promise<IDBDatabase> {
    return new Promise((resolve, reject) => {
      const request = this.factory.open(DB_NAME, DB_VERSION);
      let upgradeError: unknown = null;
      request.onupgradeneeded = (event) => {
        const tx = request.transaction as IDBTransaction;
        // Aborting keeps the old version; the open then fails with the error that caused it.
        const fail = (err: unknown) => {
          upgradeError = err;
          try {
            tx.abort();
          } catch {
            // The transaction already ended; its own error is reported instead.
          }
        };
        try {
          upgrade(request.result, tx, event.oldVersion, fail);
        } catch (err) {
          fail(err);
        }
      };
      request.onsuccess = () => resolve(request.result);
      request.onerror = () =>
        reject(upgradeError ?? request.error ?? new Error('Datenbank konnte nicht geöffnet werden'));
    });
  }

  private async ready(): Promise<IDBDatabase> {
    while (this.gate) await this.gate;
    return this.connection();
  }

  private async get(store: string, key: IDBValidKey): Promise<unknown> {
    const db = await this.ready();
    return requestResult(db.transaction(store, 'readonly').objectStore(store).get(key));
  }

  private async put(store: string, value: unknown): Promise<void> {
    const db = await this.ready();
    const tx = db.transaction(store, 'readwrite');
    return within(tx, () => {
      tx.objectStore(store).put(value);
    });
  }

  async loadProgress(layoutId: string): Promise<Progress> {
    const record = await this.get(STORE_PROGRESS, layoutId);
    if (!isObject(record)) return { stats: emptyStats(), tempos: {} };
    return { stats: statsFromRecord(record), tempos: cleanTempoMap(record.keyTempo) };
  }

  saveProgress(layoutId: string, stats: StatsSet, tempos: TempoMap): Promise<void> {
    const record: ProgressRecord = {
      schema: 2,
      layoutId,
      keys: stats.keys,
      bigrams: stats.bigrams,
      fingers: stats.fingers,
      keyTempo: tempos,
    };
    return this.put(STORE_PROGRESS, record);
  }

  async loadAlltag(layoutId: string): Promise<StatsSet> {
    const record = await this.get(STORE_ALLTAG, layoutId);
    return isObject(record) ? statsFromRecord(record) : emptyStats();
  }

  saveAlltag(layoutId: string, stats: StatsSet): Promise<void> {
    const record: AlltagRecord = {
      layoutId,
      updatedAt: this.now(),
      keys: stats.keys,
      bigrams: stats.bigrams,
      fingers: stats.fingers,
    };
    return this.put(STORE_ALLTAG, record);
  }

  /** Adds one entry; resolves with the key the store gave it once the write has committed. */
  async addHistory(entry: HistoryEntry): Promise<number> {
    const db = await this.ready();
    const tx = db.transaction(STORE_HISTORY, 'readwrite');
    let request!: IDBRequest<IDBValidKey>;
    await within(tx, () => {
      request = tx.objectStore(STORE_HISTORY).add(entry);
    });
    return request.result as number;
  }

  /**
   * All history values, oldest first, exactly as stored: an entry may be damaged (an import does
   * not examine history), so readers check the fields they use.
   */
  async loadHistory(): Promise<unknown[]> {
    const db = await this.ready();
    return requestResult(db.transaction(STORE_HISTORY, 'readonly').objectStore(STORE_HISTORY).getAll());
  }

  /**
   * The history as `loadHistory` reads it, or null when the store still holds as many entries as
   * the mark and the same last key. Keys are never reused, so an entry added since (and one
   * removed, which changes the count) is noticed; count and last key cost next to nothing.
   */
  async loadHistoryUnless(mark: HistoryMark): Promise<unknown[] | null> {
    const db = await this.ready();
    const store = db.transaction(STORE_HISTORY, 'readonly').objectStore(STORE_HISTORY);
    const [count, last] = await Promise.all([
      requestResult(store.count()),
      requestResult(store.openKeyCursor(null, 'prev')),
    ]);
    const lastKey = last ? (last.primaryKey as number) : null;
    if (count === mark.count && lastKey === mark.lastKey) return null;
    // Still inside the transaction: a request made from a success handler keeps it alive.
    return requestResult(store.getAll());
  }

  /**
   * The newest usable entry of the layout written after `after`, or null. Runs are added in the
   * order they finish, so the walk back stops at the first entry not written after `after`: at
   * start-up that is a handful of entries at most, whatever the size of the history.
   */
  async newestRunSince(layoutId: string, after: number): Promise<StoredRun | null> {
    const db = await this.ready();
    const cursors = db.transaction(STORE_HISTORY, 'readonly').objectStore(STORE_HISTORY).openCursor(null, 'prev');
    return new Promise((resolve, reject) => {
      cursors.onerror = () => reject(cursors.error ?? new Error('Datenbankanfrage fehlgeschlagen'));
      cursors.onsuccess = () => {
        const cursor = cursors.result;
        if (!cursor) return resolve(null);
        const run = storedRun(cursor.value);
        // A damaged entry tells nothing about the time; the walk goes past it.
        if (run && !(run.at > after)) return resolve(null);
        if (run && run.layoutId === layoutId) return resolve(run);
        cursor.continue();
      };
    });
  }

  /** Every value of one store in key order, as stored. Does not wait for held writes. */
  async readAll(store: DataStore): Promise<unknown[]> {
    const db = await this.connection();
    return requestResult(db.transaction(store, 'readonly').objectStore(store).getAll());
  }

  /**
   * Like `readAll`, a part of `perPart` values per transaction with `between` awaited after each,
   * so that a large store is read without one long task. Values added meanwhile behind the part
   * last read are included.
   */
  async readAllInParts(store: DataStore, perPart: number, between: () => Promise<void>): Promise<unknown[]> {
    const db = await this.connection();
    const values: unknown[] = [];
    let after: IDBValidKey | null = null;
    for (;;) {
      const objects = db.transaction(store, 'readonly').objectStore(store);
      const range: IDBKeyRange | undefined = after === null ? undefined : IDBKeyRange.lowerBound(after, true);
      const [keys, part]: [IDBValidKey[], unknown[]] = await Promise.all([
        requestResult(objects.getAllKeys(range, perPart)),
        requestResult(objects.getAll(range, perPart)),
      ]);
      for (const value of part) values.push(value);
      if (keys.length < perPart) return values;
      after = keys[keys.length - 1];
      await between();
    }
  }

  /**
   * Empties progress, history and everyday statistics and refills them in one transaction; a
   * failing write aborts it and the three stores keep their previous contents.
   *
   * The history goes in slices: the next slice is queued when the last request of the one before
   * succeeds, which keeps the transaction alive while letting the page paint and hear
   * `onProgress` in between. A file of a few hundred thousand entries would otherwise block the
   * page with nothing on screen until the whole transaction is through.
   */
  async replaceAll(data: Replacement, onProgress?: (written: number, total: number) => void): Promise<HistoryMark> {
    const db = await this.connection();
    const tx = db.transaction([STORE_PROGRESS, STORE_HISTORY, STORE_ALLTAG], 'readwrite');
    const history = tx.objectStore(STORE_HISTORY);
    const total = data.history.length;
    let failure: unknown = null;
    const fail = (err: unknown) => {
      failure = err;
      try {
        tx.abort();
      } catch {
        // Already finished; the abort handler reports the transaction's own error.
      }
    };
    let written = 0;
    let last: IDBRequest<IDBValidKey> | null = null;
    const nextSlice = () => {
      try {
        const end = Math.min(written + HISTORY_SLICE, total);
        for (; written < end; written++) last = history.add(data.history[written]);
        onProgress?.(written, total);
        if (last && written < total) last.onsuccess = nextSlice;
      } catch (err) {
        fail(err);
      }
    };
    try {
      await within(tx, () => {
        const progress = tx.objectStore(STORE_PROGRESS);
        const alltag = tx.objectStore(STORE_ALLTAG);
        progress.clear();
        history.clear();
        alltag.clear();
        for (const record of data.progress) progress.put(record);
        for (const record of data.alltag) alltag.put(record);
        nextSlice();
      });
    } catch (err) {
      throw failure ?? err;
    }
    if (failure) throw failure;
    return { count: total, lastKey: last ? ((last as IDBRequest<IDBValidKey>).result as number) : null };
  }

  /**
   * Waits for the shared connection, closes and forgets it. A remembered failed open is forgotten
   * too, so that a wipe can still delete a database that cannot be opened.
   */
  async close(): Promise<void> {
    const pending = this.conn;
    this.conn = null;
    if (!pending) return;
    let db: IDBDatabase;
    try {
      db = await pending;
    } catch {
      return;
    }
    db.close();
  }

  /** Deletes the database and resolves once it is gone (waiting out other tabs' connections). */
  async deleteDatabase(): Promise<void> {
    await requestResult(this.factory.deleteDatabase(DB_NAME));
  }
}
