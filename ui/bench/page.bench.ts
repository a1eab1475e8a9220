// Page benchmark: key handling, start-up and the progress summary in Debian's chromium.
// Usage: npm run build && npm run bench:page [-- --keys] [--sounds]
//   --keys  only the key handling and its fixed-work control (quicker, for tuning the handler)
//   --sounds  the key handling with all three sounds switched on (every key schedules one)
//
// The page is served with cross-origin isolation, because only then does chromium give
// performance.now() its fine resolution (about 5 µs instead of 100 µs), which the per-key figures
// need. The page records its own timings when opened with "?bench".
import { createServer, type Server } from 'node:http';
import { readFile } from 'node:fs/promises';
import type { AddressInfo } from 'node:net';
import { extname, join, normalize, sep } from 'node:path';
import type { Browser, Page } from 'playwright-core';
import { assertBuilt, launchBrowser, pressChar, ROOT, typeExercise } from '../e2e/harness';
import { plausibleHistory } from '../e2e/history';
import { writeStores } from '../e2e/in-page';

const DIST = join(ROOT, 'ui/dist');
const KEY_RUNS = 5;
const STARTS = 7;
const HISTORY_SIZE = 20_000;
const SUMMARY_RUNS = 3;
/** Path of the control page: a key handler with fixed work and no page behind it. */
const CONTROL_PATH = '/control.html';
/** Work per key press of the control handler, ms of busy computation. */
const CONTROL_WORK_MS = 0.2;
/** Control presses that tune its work and are not recorded. */
const CONTROL_TUNING_PRESSES = 40;

const TYPES: Record<string, string> = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.svg': 'image/svg+xml',
  '.woff2': 'font/woff2',
  '.map': 'application/json',
};

function serveIsolated(): Promise<{ url: string; server: Server }> {
  const server = createServer(async (req, res) => {
    let path = decodeURIComponent((req.url ?? '/').split('?')[0]);
    if (path.endsWith('/')) path += 'index.html';
    if (path === CONTROL_PATH) {
      res.writeHead(200, {
        'Content-Type': TYPES['.html'],
        'Cross-Origin-Opener-Policy': 'same-origin',
        'Cross-Origin-Embedder-Policy': 'require-corp',
      });
      return void res.end(CONTROL_PAGE);
    }
    const file = normalize(join(DIST, path));
    if (!file.startsWith(DIST + sep)) return void res.writeHead(400).end();
    try {
      const body = await readFile(file);
      res.writeHead(200, {
        'Content-Type': TYPES[extname(file)] ?? 'application/octet-stream',
        'Cache-Control': 'no-cache',
        'Cross-Origin-Opener-Policy': 'same-origin',
        'Cross-Origin-Embedder-Policy': 'require-corp',
      });
      res.end(body);
    } catch {
      res.writeHead(404).end();
    }
  });
  return new Promise((resolve) =>
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address() as AddressInfo;
      resolve({ url: `http://127.0.0.1:${port}/`, server });
    }),
  );
}

function quantile(values: readonly number[], q: number): number {
  const sorted = [...values].sort((a, b) => a - b);
  if (sorted.length === 0) return NaN;
  const index = Math.min(sorted.length - 1, Math.max(0, Math.ceil(q * sorted.length) - 1));
  return sorted[index];
}
const median = (values: readonly number[]) => quantile(values, 0.5);
const ms = (value: number) => `${value.toFixed(3)} ms`;

interface BenchRecord {
  keyMs: number[];
  keyFromEventMs: number[];
  dailyMs: number[];
  summaryMs: number[];
}

const bench = (page: Page) =>
  page.evaluate(() => (window as unknown as { __tastoraBench: BenchRecord }).__tastoraBench);

async function waitForStart(page: Page): Promise<void> {
  await page.waitForFunction(
    () => performance.getEntriesByName('tastora:first-exercise').length > 0 && document.activeElement?.id === 'text',
    undefined,
    { polling: 10 },
  );
}

/** From DOMContentLoaded, and from the script's first line, to the first exercise on screen. */
async function startupTimes(page: Page): Promise<{ fromDcl: number; fromScript: number }> {
  await waitForStart(page);
  return page.evaluate(() => {
    const nav = performance.getEntriesByType('navigation')[0] as PerformanceNavigationTiming;
    const shown = performance.getEntriesByName('tastora:first-exercise')[0].startTime;
    const script = performance.getEntriesByName('tastora:start')[0].startTime;
    return { fromDcl: shown - nav.domContentLoadedEventStart, fromScript: shown - script };
  });
}

async function waitForNextExercise(page: Page): Promise<void> {
  await page.waitForFunction(
    () => document.getElementById('result')?.textContent === 'Los geht’s: einfach tippen',
    undefined,
    { polling: 20 },
  );
}

async function keyHandling(browser: Browser, url: string) {
  const context = await browser.newContext();
  if (process.argv.includes('--sounds')) {
    await context.addInitScript(() =>
      localStorage.setItem('tq.settings', JSON.stringify({ soundError: true, soundKey: true, soundPass: true })),
    );
  }
  const page = await context.newPage();
  await page.goto(`${url}?bench`);
  await waitForStart(page);
  const isolated = await page.evaluate(() => crossOriginIsolated);
  // Where each run's key presses begin in the record, to place the slow keys within their run.
  const runStarts: number[] = [];
  for (let run = 0; run < KEY_RUNS; run++) {
    runStarts.push((await bench(page)).keyMs.length);
    await typeExercise(page);
    await waitForNextExercise(page);
  }
  const record = await bench(page);
  await context.close();
  const own = record.keyMs.map((total, i) => total - record.dailyMs[i]);
  const positionOf = (i: number) => i - runStarts.filter((start) => start <= i).at(-1)!;
  const p99 = quantile(record.keyMs, 0.99);
  const slow = record.keyMs
    .map((value, i) => ({ value, position: positionOf(i), runLength: runLengthOf(runStarts, record.keyMs.length, i) }))
    .filter((key) => key.value >= p99);
  // The last press of a run also judges it, the first meets code left cold by the new exercise.
  const lastIndices = new Set(
    runStarts
      .slice(1)
      .map((start) => start - 1)
      .concat(record.keyMs.length - 1),
  );
  const firstIndices = new Set(runStarts);
  const lastKeys = record.keyMs.filter((_, i) => lastIndices.has(i));
  const firstKeys = record.keyMs.filter((_, i) => firstIndices.has(i));
  const middleKeys = record.keyMs.filter((_, i) => !lastIndices.has(i) && !firstIndices.has(i));
  return {
    isolated,
    handler: record.keyMs,
    fromEvent: record.keyFromEventMs,
    daily: record.dailyMs,
    own,
    slow,
    lastKeys,
    firstKeys,
    middleKeys,
  };
}

function runLengthOf(starts: readonly number[], total: number, i: number): number {
  const run = starts.filter((start) => start <= i).length - 1;
  return (starts[run + 1] ?? total) - starts[run];
}

// The control page: the same kind of key presses reach a handler that does a fixed amount of
// computation and nothing else. Its spread is what the machine's scheduling and the browser add
// to any handler of that length.
const CONTROL_PAGE = `<!doctype html><meta charset="utf-8"><div id="t" tabindex="0">control</div><script>
const record = [];
window.__control = record;
const el = document.getElementById('t');
// The first presses tune the amount of work to the wanted length (after the loop is compiled)
// and are not recorded; later presses repeat exactly that work.
const TUNING_PRESSES = ${CONTROL_TUNING_PRESSES};
let rounds = 10000, presses = 0, sink = 0;
const spin = (n) => { let x = 0; for (let i = 0; i < n; i++) x = (x * 31 + i) % 1000003; sink += x; };
el.addEventListener('keydown', (event) => {
  const start = performance.now();
  spin(rounds);
  event.preventDefault();
  const spent = performance.now() - start;
  if (++presses <= TUNING_PRESSES) rounds = Math.max(100, Math.round(rounds * Math.min(4, ${CONTROL_WORK_MS} / Math.max(spent, 0.005))));
  else record.push(spent);
});
el.focus();
</script>`;

async function controlHandling(browser: Browser, url: string, presses: number): Promise<number[]> {
  const context = await browser.newContext();
  const page = await context.newPage();
  await page.goto(`${url.replace(/\/$/, '')}${CONTROL_PATH}`);
  await page.focus('#t');
  const letters = 'asdfjklöghei ';
  for (let i = 0; i < presses + CONTROL_TUNING_PRESSES; i++) await pressChar(page, letters[i % letters.length]);
  const record = await page.evaluate(() => (window as unknown as { __control: number[] }).__control);
  await context.close();
  return record;
}

// One run in four on the US layout: the summary reads past runs of the other layout too.
const SEED_LAYOUTS = ['qwerty-us', 'qwertz-de', 'qwertz-de', 'qwertz-de'];

async function seedHistory(page: Page, n: number): Promise<void> {
  await page.evaluate(writeStores, { history: plausibleHistory(n, Date.now(), SEED_LAYOUTS) });
}

/** Start-up figures over several reloads of one context; the first load creates the database. */
async function startup(browser: Browser, url: string, historySize: number) {
  const context = await browser.newContext();
  const page = await context.newPage();
  await page.goto(`${url}?bench`);
  const first = await startupTimes(page);
  if (historySize > 0) await seedHistory(page, historySize);
  const fromDcl: number[] = [];
  const fromScript: number[] = [];
  // The first refresh after start-up reads the whole history; later ones use what it kept.
  const summaryAtStart: number[] = [];
  for (let i = 0; i < STARTS; i++) {
    await page.reload();
    const times = await startupTimes(page);
    fromDcl.push(times.fromDcl);
    fromScript.push(times.fromScript);
    await page.waitForFunction(() => (window as any).__tastoraBench.summaryMs.length > 0);
    summaryAtStart.push((await bench(page)).summaryMs[0]);
  }
  // The end-of-run summary refresh at this history size.
  const summaryAtEnd: number[] = [];
  for (let run = 0; run < SUMMARY_RUNS; run++) {
    await page.waitForFunction(() => (window as any).__tastoraBench.summaryMs.length > 0);
    const before = (await bench(page)).summaryMs.length;
    await typeExercise(page);
    await page.waitForFunction((n) => (window as any).__tastoraBench.summaryMs.length > n, before, { polling: 10 });
    summaryAtEnd.push((await bench(page)).summaryMs.at(-1)!);
    await waitForNextExercise(page);
  }
  await context.close();
  return { first, fromDcl, fromScript, summaryAtStart, summaryAtEnd };
}

async function main(): Promise<void> {
  assertBuilt();
  const { url, server } = await serveIsolated();
  const browser = await launchBrowser();
  const keysOnly = process.argv.includes('--keys');
  try {
    const keys = await keyHandling(browser, url);
    const control = await controlHandling(browser, url, keys.handler.length);
    const [loadAfterKeys] = await import('node:os').then((os) => os.loadavg());
    const keyLines = [
      `load average after the key handling: ${loadAfterKeys.toFixed(2)} (2 shared cores)`,
      `cross-origin isolated (fine timer): ${keys.isolated}`,
      `key handler, ${keys.handler.length} keys over ${KEY_RUNS} runs: median ${ms(median(keys.handler))}, p99 ${ms(quantile(keys.handler, 0.99))}, max ${ms(Math.max(...keys.handler))}`,
      `  of which the daily goal (clock, day log, goal display; the log is saved at most once a second): median ${ms(median(keys.daily))}, p99 ${ms(quantile(keys.daily, 0.99))}`,
      `  handler without the daily goal: median ${ms(median(keys.own))}, p99 ${ms(quantile(keys.own, 0.99))}`,
      `  keys at or above the p99 (ms @ key number in its run of n key presses): ${keys.slow.map((k) => `${k.value.toFixed(2)} @ ${k.position + 1}/${k.runLength}`).join(', ')}`,
      `  each run's last key (judges the run): ${keys.lastKeys.map((v) => v.toFixed(2)).join(', ')} ms; first key: ${keys.firstKeys.map((v) => v.toFixed(2)).join(', ')} ms`,
      `  all other keys: median ${ms(median(keys.middleKeys))}, p99 ${ms(quantile(keys.middleKeys, 0.99))}`,
      `keydown time stamp to end of handler: median ${ms(median(keys.fromEvent))}, p99 ${ms(quantile(keys.fromEvent, 0.99))}`,
      `control handler with fixed ${CONTROL_WORK_MS} ms of computation, ${control.length} keys: median ${ms(median(control))}, p99 ${ms(quantile(control, 0.99))}, max ${ms(Math.max(...control))}`,
    ];
    if (keysOnly) {
      for (const line of keyLines) console.log(line);
      return;
    }
    const empty = await startup(browser, url, 0);
    const full = await startup(browser, url, HISTORY_SIZE);

    const [load] = await import('node:os').then((os) => os.loadavg());
    const lines = [
      ...keyLines,
      `load average at the end: ${load.toFixed(2)} (2 shared cores)`,
      `start-up, empty database, first start (creates it): DOMContentLoaded → first exercise ${ms(empty.first.fromDcl)}, script start → first exercise ${ms(empty.first.fromScript)}`,
      `start-up, empty database, median of ${STARTS} reloads: DOMContentLoaded → first exercise ${ms(median(empty.fromDcl))} (max ${ms(Math.max(...empty.fromDcl))}), script start → first exercise ${ms(median(empty.fromScript))}`,
      `start-up, ${HISTORY_SIZE} history entries, median of ${STARTS} reloads: DOMContentLoaded → first exercise ${ms(median(full.fromDcl))} (max ${ms(Math.max(...full.fromDcl))}), script start → first exercise ${ms(median(full.fromScript))}`,
      `summary refresh at the end of a run, ${HISTORY_SIZE} history entries: median ${ms(median(full.summaryAtEnd))} of ${full.summaryAtEnd.map((v) => v.toFixed(1)).join(', ')} ms`,
      `summary refresh at the end of a run, empty history: median ${ms(median(empty.summaryAtEnd))}`,
      `summary's first refresh after start-up (reads the history), ${HISTORY_SIZE} entries, median of ${STARTS} reloads: ${ms(median(full.summaryAtStart))}`,
    ];
    for (const line of lines) console.log(line);
  } finally {
    await browser.close();
    server.close();
  }
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
