// Speed figures of the everyday mode's page side: one "alltag-key" event analysed and its stroke
// applied, a burst of 1,000 events through the panel, and a save with a year's statistics; first
// in Node, then in the built page in Debian's chromium with a stand-in for the program's bridge.
// Prints figures; it asserts nothing.
//
//   npm run build && npm run bench:everyday [-- --node]
//     --node  only the figures taken in Node

import { loadavg } from 'node:os';
import { performance } from 'node:perf_hooks';
import type { Page } from 'playwright-core';
import { assertBuilt, startHarness } from '../e2e/harness';
import { writeStores } from '../e2e/in-page';
import { emptyStats, layoutById, type StatsSet } from '../src/core';
import { analyseEvent, applyStrokes, INITIAL_STATE, tipFor, type AlltagKeyEvent } from '../src/everyday/analysis';
import { FakeAlltagStore, FakeService } from '../src/everyday/fakes';
import { createAlltagPanel, type PanelView } from '../src/everyday/panel';
import { figuresView } from '../src/everyday/panel-views';
import { everydayStream } from './everyday-stream';

interface Probes {
  __probes: {
    emit(name: string, payload: unknown): void;
    reset(): void;
    saves: Array<{ putMs: number; totalMs: number }>;
    longTasks: number[];
  };
}

/**
 * Runs in the page before its script: a stand-in for the program's bridge (a service with consent
 * that answers every command), a record of long tasks, and the time of each write to the everyday
 * store, from the put (which copies the record) to the commit.
 */
const PAGE_PROBES = `(() => {
  const handlers = {};
  const probes = {
    saves: [],
    longTasks: [],
    emit(name, payload) { for (const h of handlers[name] || []) h({ payload }); },
    reset() { probes.saves.length = 0; probes.longTasks.length = 0; },
  };
  window.__probes = probes;
  const config = { consent: true, consentAt: null, paused: false, hints: 'perMinute', excluded: [], autostart: false };
  window.__TASTORA__ = {
    invoke(command) {
      const status = { platform: 'windows', consent: true, paused: false, lastApp: '' };
      return Promise.resolve(command === 'alltag_status' ? status : command === 'alltag_set_tip' ? null : config);
    },
    listen(name, handler) { (handlers[name] = handlers[name] || []).push(handler); return () => {}; },
  };
  new PerformanceObserver((list) => { for (const e of list.getEntries()) probes.longTasks.push(e.duration); }).observe({ entryTypes: ['longtask'] });
  const put = IDBObjectStore.prototype.put;
  IDBObjectStore.prototype.put = function (...args) {
    if (this.name !== 'alltag') return put.apply(this, args);
    const start = performance.now();
    const request = put.apply(this, args);
    const putMs = performance.now() - start;
    this.transaction.addEventListener('complete', () => probes.saves.push({ putMs, totalMs: performance.now() - start }));
    return request;
  };
})();`;

const probes = (page: Page) =>
  page.evaluate(() => {
    const p = (window as unknown as Probes).__probes;
    return { saves: [...p.saves], longTasks: [...p.longTasks] };
  });

// A year of everyday typing: some 3,000 keystrokes on each of 250 days.
const YEAR_EVENTS = 750_000;
const TIMED_EVENTS = 100_000;
const BURST = 1_000;

function quantile(values: readonly number[], q: number): number {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.max(0, Math.ceil(q * sorted.length) - 1))];
}
const median = (values: readonly number[]) => quantile(values, 0.5);
const us = (ms: number) => `${(ms * 1000).toFixed(2)} µs`;
function cpuMs(): number {
  const { user, system } = process.cpuUsage();
  return (user + system) / 1000;
}

const layout = layoutById('qwertz-de');

function feed(stats: StatsSet, events: readonly AlltagKeyEvent[], times: number[] | null): StatsSet {
  let state = INITIAL_STATE;
  for (const event of events) {
    const t0 = performance.now();
    const result = analyseEvent(state, event, layout);
    state = result.state;
    if (result.stroke) stats = applyStrokes(stats, [result.stroke]);
    if (times) times.push(performance.now() - t0);
  }
  return stats;
}

function sizes(stats: StatsSet): string {
  return `${Object.keys(stats.keys).length} keys, ${Object.keys(stats.bigrams).length} pairs, ${Object.keys(stats.fingers).length} fingers`;
}

// 1. One event: analysed, and its stroke applied, on a fresh set and on a year's set.
const stream = everydayStream(YEAR_EVENTS + TIMED_EVENTS);
const year = stream.slice(0, YEAR_EVENTS);
const later = stream.slice(YEAR_EVENTS);
feed(emptyStats(), later, null); // compiles the path before anything is timed
let c0 = cpuMs();
let t0 = performance.now();
const yearStats = feed(emptyStats(), year, null);
const yearMs = performance.now() - t0;
console.log(
  `a year's events (${YEAR_EVENTS}) analysed and applied in ${(yearMs / 1000).toFixed(2)} s wall, ` +
    `${((cpuMs() - c0) / 1000).toFixed(2)} s CPU: ${sizes(yearStats)}`,
);
for (const [label, start] of [
  ['empty set', emptyStats()],
  ["a year's set", yearStats],
] as const) {
  const times: number[] = [];
  feed(start, later, times);
  console.log(
    `one event analysed and its stroke applied (${label}, ${TIMED_EVENTS} events): median ${us(median(times))}, ` +
      `p99 ${us(quantile(times, 0.99))}, max ${us(Math.max(...times))}`,
  );
}

// 2. A burst of 1,000 events at once through the panel's handler, as the bridge would hand them on.
const noView: PanelView = {
  showBanner() {},
  showSettings() {},
  showControls() {},
  showStatus() {},
  showStatusLine() {},
  showFigures() {},
  revealBanner() {},
};
async function burst(): Promise<void> {
  const service = new FakeService({ consent: true });
  const db = new FakeAlltagStore();
  db.records.set('qwertz-de', yearStats);
  await createAlltagPanel({
    bridge: service,
    store: null,
    db,
    layout: () => layout,
    layoutId: () => 'qwertz-de',
    now: Date.now,
    every: () => undefined,
    onUnload: () => undefined,
    render: () => noView,
    report: (what, error) => console.error(what, error),
  });
  const bursts: number[] = [];
  const burstsCpu: number[] = [];
  for (let round = 0; round < 20; round++) {
    const events = later.slice(round * BURST, (round + 1) * BURST);
    c0 = cpuMs();
    t0 = performance.now();
    for (const event of events) service.emit('alltag-key', event);
    bursts.push(performance.now() - t0);
    burstsCpu.push(cpuMs() - c0);
  }
  console.log(
    `burst of ${BURST} events through the panel in one task (year's set, 20 bursts): median ${median(bursts).toFixed(2)} ms wall, ` +
      `${median(burstsCpu).toFixed(2)} ms CPU; max ${Math.max(...bursts).toFixed(2)} ms wall, ${Math.max(...burstsCpu).toFixed(2)} ms CPU`,
  );
}

// 3. The computing part of a save with a year's set: the record's maps read as plain maps (what the
// database copies), the figures and the tip. The write itself is measured in the page benchmark.
function saveWork(): void {
  const reads: number[] = [];
  const copies: number[] = [];
  const copiesCpu: number[] = [];
  const figures: number[] = [];
  const tips: number[] = [];
  let stats = yearStats;
  for (let round = 0; round < 30; round++) {
    // New strokes since the last save, as in a 15-second interval of typing.
    stats = feed(stats, later.slice(round * 60, (round + 1) * 60), null);
    t0 = performance.now();
    const record = {
      layoutId: 'qwertz-de',
      updatedAt: 0,
      keys: stats.keys,
      bigrams: stats.bigrams,
      fingers: stats.fingers,
    };
    reads.push(performance.now() - t0);
    c0 = cpuMs();
    t0 = performance.now();
    structuredClone(record);
    copies.push(performance.now() - t0);
    copiesCpu.push(cpuMs() - c0);
    t0 = performance.now();
    figuresView(stats);
    figures.push(performance.now() - t0);
    t0 = performance.now();
    tipFor(stats);
    tips.push(performance.now() - t0);
  }
  const json = JSON.stringify({ keys: stats.keys, bigrams: stats.bigrams, fingers: stats.fingers }).length;
  console.log(
    `save with a year's set (${sizes(stats)}, ${(json / 1024).toFixed(0)} KiB as JSON), 30 saves, medians: ` +
      `maps read ${median(reads).toFixed(3)} ms, record copy ${median(copies).toFixed(3)} ms wall / ${median(copiesCpu).toFixed(3)} ms CPU, ` +
      `figures ${median(figures).toFixed(3)} ms, tip ${median(tips).toFixed(3)} ms`,
  );
}

await burst();
saveWork();
console.log(`load average: ${loadavg()[0].toFixed(2)} (2 shared cores)`);
if (!process.argv.includes('--node')) await inPage();

// 4. In the page: the panel created over a year's statistics (which writes them once), bursts of
// 1,000 events handed over in one task and one task per event, and saves when the page is left.
async function inPage(): Promise<void> {
  assertBuilt();
  const harness = await startHarness();
  try {
    const context = await harness.browser.newContext();
    await context.addInitScript(PAGE_PROBES);
    const page = await context.newPage();
    await page.goto(harness.url);
    await page.waitForSelector('#alltagStatus:not(:empty)');
    const record = {
      layoutId: 'qwertz-de',
      updatedAt: 0,
      keys: yearStats.keys,
      bigrams: yearStats.bigrams,
      fingers: yearStats.fingers,
    };
    await page.evaluate(writeStores, { alltag: [record] });
    await page.reload();
    await page.waitForFunction(() => (window as unknown as Probes).__probes.saves.length > 0);
    const created = await probes(page);
    console.log(
      `page: panel created over a year's set; its first save: put ${created.saves[0].putMs.toFixed(2)} ms, ` +
        `put to committed ${created.saves[0].totalMs.toFixed(1)} ms; long tasks so far: ${created.longTasks.map((d) => d.toFixed(0)).join(', ') || 'none'}`,
    );

    const oneTask: number[] = [];
    const saves: Probes['__probes']['saves'] = [];
    const longTasks: number[] = [];
    for (let round = 0; round < 5; round++) {
      const events = later.slice(20_000 + round * BURST, 20_000 + (round + 1) * BURST);
      await page.evaluate(() => (window as unknown as Probes).__probes.reset());
      oneTask.push(
        await page.evaluate((list) => {
          const start = performance.now();
          for (const event of list) (window as unknown as Probes).__probes.emit('alltag-key', event);
          return performance.now() - start;
        }, events),
      );
      await page.evaluate(() => new Promise((done) => setTimeout(done, 100)));
      await page.evaluate(() => window.dispatchEvent(new Event('pagehide')));
      await page.waitForFunction(() => (window as unknown as Probes).__probes.saves.length > 0);
      const seen = await probes(page);
      saves.push(...seen.saves);
      longTasks.push(...seen.longTasks);
    }
    const spread: number[] = [];
    for (let round = 0; round < 3; round++) {
      const events = later.slice(30_000 + round * BURST, 30_000 + (round + 1) * BURST);
      await page.evaluate(() => (window as unknown as Probes).__probes.reset());
      spread.push(
        await page.evaluate(
          (list) =>
            new Promise<number>((done) => {
              // One message per event, as the program's channel hands them over.
              const start = performance.now();
              const channel = new MessageChannel();
              let i = 0;
              channel.port1.onmessage = () => {
                (window as unknown as Probes).__probes.emit('alltag-key', list[i]);
                if (++i < list.length) channel.port2.postMessage(null);
                else done(performance.now() - start);
              };
              channel.port2.postMessage(null);
            }),
          events,
        ),
      );
      longTasks.push(...(await probes(page)).longTasks);
    }
    console.log(
      `page: burst of ${BURST} events in one task: ${oneTask.map((v) => v.toFixed(1)).join(', ')} ms; ` +
        `one task per event, whole burst: ${spread.map((v) => v.toFixed(0)).join(', ')} ms`,
    );
    console.log(
      `page: save with a year's set after each burst (${saves.length}): put ${saves.map((v) => v.putMs.toFixed(2)).join(', ')} ms; ` +
        `put to committed ${saves.map((v) => v.totalMs.toFixed(1)).join(', ')} ms`,
    );
    console.log(
      `page: long tasks (over 50 ms) during bursts and saves: ${longTasks.map((d) => d.toFixed(0)).join(', ') || 'none'}`,
    );
    console.log(`load average: ${loadavg()[0].toFixed(2)} (2 shared cores)`);
    await context.close();
  } finally {
    await harness.close();
  }
}
