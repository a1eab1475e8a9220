// Ways of writing and reading a large run history in one IndexedDB transaction, side by side in a
// bare page of Debian's chromium (the trainer's own origin, but none of its code), so that the
// import can use the cheapest one that keeps every run in a record of its own.
// Usage: npm run build && npm run bench:import-ways [-- --entries N --runs N --persistent --only TEXT]
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { chromium } from 'playwright-core';
import { CHROMIUM_ARGS, CHROMIUM_PATH, startHarness } from '../e2e/harness';
import { plausibleHistory } from '../e2e/history';

const argument = (name: string, fallback: number) => {
  const at = process.argv.indexOf(name);
  return at > 0 ? Number(process.argv[at + 1]) : fallback;
};
const ENTRIES = argument('--entries', 200_000);
const RUNS = argument('--runs', 3);
const NOW = Date.UTC(2025, 2, 3, 9, 0, 0);

/** What one way does in the page: the time of its write transaction and of reading it all back. */
interface Way {
  name: string;
  /** Body of an async page function `(db, entries) => void` that writes the entries. */
  write: string;
}

// Every way writes into a fresh auto-increment store in one read-write transaction and waits for
// its commit; the database is deleted between ways.
const WAYS: Way[] = [
  {
    name: 'add, one request after the other succeeded',
    write: `
      const tx = db.transaction('history', 'readwrite');
      const store = tx.objectStore('history');
      let i = 0;
      const next = () => { if (i < entries.length) store.add(entries[i++]).onsuccess = next; };
      next();
      await done(tx);`,
  },
  {
    name: 'add, all issued at once',
    write: `
      const tx = db.transaction('history', 'readwrite');
      const store = tx.objectStore('history');
      for (const e of entries) store.add(e);
      await done(tx);`,
  },
  {
    name: 'add, all at once, relaxed durability',
    write: `
      const tx = db.transaction('history', 'readwrite', { durability: 'relaxed' });
      const store = tx.objectStore('history');
      for (const e of entries) store.add(e);
      await done(tx);`,
  },
  {
    name: 'put with explicit keys, all at once',
    write: `
      const tx = db.transaction('history', 'readwrite');
      const store = tx.objectStore('history');
      for (let i = 0; i < entries.length; i++) store.put(entries[i], i + 1);
      await done(tx);`,
  },
  {
    name: 'add in slices of 5000 (next slice on the last success)',
    write: `
      const tx = db.transaction('history', 'readwrite');
      const store = tx.objectStore('history');
      let i = 0;
      const slice = () => {
        const end = Math.min(i + 5000, entries.length);
        let last = null;
        for (; i < end; i++) last = store.add(entries[i]);
        if (last && i < entries.length) last.onsuccess = slice;
      };
      slice();
      await done(tx);`,
  },
  {
    name: 'add in slices of 5000 (next slice on the first success, one slice ahead)',
    write: `
      const tx = db.transaction('history', 'readwrite');
      const store = tx.objectStore('history');
      let i = 0;
      const slice = () => {
        const first = store.add(entries[i++]);
        const end = Math.min(i + 4999, entries.length);
        for (; i < end; i++) store.add(entries[i]);
        if (i < entries.length) first.onsuccess = slice;
      };
      slice();
      await done(tx);`,
  },
];

const READS: Way[] = [
  { name: 'getAll', write: `await result(db.transaction('history').objectStore('history').getAll());` },
  {
    name: 'getAll in key ranges of 20000',
    write: `
      const store = db.transaction('history').objectStore('history');
      const out = [];
      let from = 0;
      for (;;) {
        const part = await result(store.getAll(IDBKeyRange.lowerBound(from, true), 20000));
        if (part.length === 0) break;
        for (const v of part) out.push(v);
        from += part.length;
      }`,
  },
  {
    name: 'cursor',
    write: `
      const request = db.transaction('history').objectStore('history').openCursor();
      const out = [];
      await new Promise((resolve, reject) => {
        request.onerror = () => reject(request.error);
        request.onsuccess = () => {
          const c = request.result;
          if (!c) return resolve();
          out.push(c.value);
          c.continue();
        };
      });`,
  },
  { name: 'count', write: `await result(db.transaction('history').objectStore('history').count());` },
];

const PRELUDE = `
  const result = (r) => new Promise((resolve, reject) => { r.onsuccess = () => resolve(r.result); r.onerror = () => reject(r.error); });
  const done = (tx) => new Promise((resolve, reject) => { tx.oncomplete = resolve; tx.onabort = () => reject(tx.error); });
  const fresh = async () => {
    await result(indexedDB.deleteDatabase('ways'));
    const open = indexedDB.open('ways', 1);
    open.onupgradeneeded = () => open.result.createObjectStore('history', { autoIncrement: true });
    return result(open);
  };`;

const entries = plausibleHistory(ENTRIES, NOW, ['qwertz-de', 'qwerty-us']);
// --persistent: a profile on disk, as the desktop program keeps it, instead of an in-memory one.
const PERSISTENT = process.argv.includes('--persistent');
// --only TEXT: only the ways whose name contains TEXT.
const onlyAt = process.argv.indexOf('--only');
const ONLY = onlyAt > 0 ? process.argv[onlyAt + 1] : '';
const harness = await startHarness();
const profile = PERSISTENT ? await mkdtemp(join(tmpdir(), 'tastora-ways-')) : null;
const times = new Map<string, number[]>();
const note = (name: string, ms: number) => times.set(name, [...(times.get(name) ?? []), ms]);
try {
  const context = profile
    ? await chromium.launchPersistentContext(profile, { executablePath: CHROMIUM_PATH, args: [...CHROMIUM_ARGS] })
    : await harness.browser.newContext();
  const page = await context.newPage();
  // A page of the trainer's origin without the trainer's script, so nothing else touches the database.
  await page.goto(harness.url + 'impressum.html');
  await page.evaluate((list) => {
    (window as unknown as { entries: unknown }).entries = list;
  }, entries);
  for (let run = 1; run <= RUNS; run++) {
    for (const way of WAYS.filter((w) => w.name.includes(ONLY))) {
      const ms = await page.evaluate(`(async () => {
        ${PRELUDE}
        const db = await fresh();
        const entries = window.entries;
        const t0 = performance.now();
        ${way.write}
        const ms = performance.now() - t0;
        db.close();
        return ms;
      })()`);
      note(`write: ${way.name}`, ms as number);
      console.log(`run ${run}, write: ${way.name}: ${((ms as number) / 1000).toFixed(2)} s`);
    }
    // The reads go over the store the last way wrote.
    for (const way of READS) {
      const ms = await page.evaluate(`(async () => {
        ${PRELUDE}
        const db = await result(indexedDB.open('ways', 1));
        const t0 = performance.now();
        ${way.write}
        const ms = performance.now() - t0;
        db.close();
        return ms;
      })()`);
      note(`read: ${way.name}`, ms as number);
      console.log(`run ${run}, read: ${way.name}: ${((ms as number) / 1000).toFixed(2)} s`);
    }
  }
  await context.close();
} finally {
  await harness.close();
  if (profile) await rm(profile, { recursive: true, force: true });
}

const median = (values: number[]) => {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = sorted.length >> 1;
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
};
console.log(`\n${ENTRIES} entries, ${RUNS} run(s), median:`);
for (const [name, values] of times) console.log(`  ${name}: ${(median(values) / 1000).toFixed(2)} s`);
