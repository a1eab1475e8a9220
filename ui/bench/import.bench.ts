// Import benchmark: a valid export with 200,000 history entries (about 25 MB) chosen through the
// page's real file chooser in Debian's chromium, from the chooser to the reloaded page.
// Usage: npm run build && npm run bench:import [-- --runs N]
import { mkdtemp, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { performance } from 'node:perf_hooks';
import { openTrainer, startHarness } from '../e2e/harness';
import { exerciseReady } from '../e2e/in-page';
import { plausibleHistory } from '../e2e/history';
import { EXPORT_FORMAT, EXPORT_VERSION, serializeExport, type ExportFile } from '../src/app/data';
import { DB_VERSION } from '../src/storage/db';
import { defaultSettings } from '../src/storage/settings';

const ENTRIES = 200_000;
const NOW = Date.UTC(2025, 2, 3, 9, 0, 0);
const runsArg = process.argv.indexOf('--runs');
const RUNS = runsArg > 0 ? Number(process.argv[runsArg + 1]) : 3;

const stat = (hits: number) => ({ hits, errors: 1, ewmaMs: 210.5, confusions: { d: 1 } });
const file: ExportFile = {
  format: EXPORT_FORMAT,
  version: EXPORT_VERSION,
  dbVersion: DB_VERSION,
  exportedAt: new Date(NOW).toISOString(),
  settings: defaultSettings(),
  progress: [
    { schema: 2, layoutId: 'qwertz-de', keys: { e: stat(40) }, bigrams: {}, fingers: { L3: stat(40) }, keyTempo: {} },
  ],
  history: plausibleHistory(ENTRIES, NOW, ['qwertz-de', 'qwerty-us']),
  alltag: [],
};

const dir = await mkdtemp(join(tmpdir(), 'tastora-import-'));
const path = join(dir, 'tastora-export-2025-03-03.json');
const text = serializeExport(file);
await writeFile(path, text);
console.log(`export file: ${ENTRIES} history entries, ${(text.length / 1e6).toFixed(1)} MB`);

const harness = await startHarness();
try {
  for (let run = 1; run <= RUNS; run++) {
    const trainer = await openTrainer(harness);
    const { page } = trainer;
    let asked = 0;
    page.on('console', (m) => console.log(`  page: ${m.text()}`));
    page.on('dialog', (dialog) => {
      asked = performance.now();
      void dialog.accept();
    });
    const start = performance.now();
    const reloaded = page.waitForEvent('load', { timeout: 300_000 });
    await page.setInputFiles('#import', path);
    await reloaded;
    const loaded = performance.now();
    await page.waitForFunction(exerciseReady, undefined, { polling: 20, timeout: 300_000 });
    const ready = performance.now();
    const stored = await page.evaluate(
      () =>
        new Promise<number>((resolve, reject) => {
          const open = indexedDB.open('tastora');
          open.onerror = () => reject(open.error);
          open.onsuccess = () => {
            const count = open.result.transaction('history').objectStore('history').count();
            count.onsuccess = () => resolve(count.result);
          };
        }),
    );
    if (stored !== ENTRIES) throw new Error(`stored ${stored} entries, expected ${ENTRIES}`);
    console.log(
      `run ${run}: read+parse ${((asked - start) / 1000).toFixed(2)} s, ` +
        `store ${((loaded - asked) / 1000).toFixed(2)} s, reload ${((ready - loaded) / 1000).toFixed(2)} s, ` +
        `total ${((ready - start) / 1000).toFixed(2)} s`,
    );
    await trainer.context.close();
  }
} finally {
  await harness.close();
  await rm(dir, { recursive: true, force: true });
}
