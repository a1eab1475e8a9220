// Speed figures of the everyday mode's page side: one "alltag-key" event analysed and its stroke
// applied, a burst of 1,000 events through the panel, and the work of a save with a year's
// statistics. Prints figures; it asserts nothing.
//
//   npm run bench:everyday

import { performance } from 'node:perf_hooks';
import { emptyStats, layoutById, type StatsSet } from '../src/core';
import { analyseEvent, applyStrokes, INITIAL_STATE, tipFor, type AlltagKeyEvent } from '../src/everyday/analysis';
import { FakeAlltagStore, FakeService } from '../src/everyday/fakes';
import { createAlltagPanel, figuresView, type PanelView } from '../src/everyday/panel';
import { everydayStream } from './everyday-stream';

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
console.log(`a year's events (${YEAR_EVENTS}) analysed and applied in ${(yearMs / 1000).toFixed(2)} s wall, `
  + `${((cpuMs() - c0) / 1000).toFixed(2)} s CPU: ${sizes(yearStats)}`);
for (const [label, start] of [['empty set', emptyStats()], ["a year's set", yearStats]] as const) {
  const times: number[] = [];
  feed(start, later, times);
  console.log(`one event analysed and its stroke applied (${label}, ${TIMED_EVENTS} events): median ${us(median(times))}, `
    + `p99 ${us(quantile(times, 0.99))}, max ${us(Math.max(...times))}`);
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
  console.log(`burst of ${BURST} events through the panel in one task (year's set, 20 bursts): median ${median(bursts).toFixed(2)} ms wall, `
    + `${median(burstsCpu).toFixed(2)} ms CPU; max ${Math.max(...bursts).toFixed(2)} ms wall, ${Math.max(...burstsCpu).toFixed(2)} ms CPU`);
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
    const record = { layoutId: 'qwertz-de', updatedAt: 0, keys: stats.keys, bigrams: stats.bigrams, fingers: stats.fingers };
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
  console.log(`save with a year's set (${sizes(stats)}, ${(json / 1024).toFixed(0)} KiB as JSON), 30 saves, medians: `
    + `maps read ${median(reads).toFixed(3)} ms, record copy ${median(copies).toFixed(3)} ms wall / ${median(copiesCpu).toFixed(3)} ms CPU, `
    + `figures ${median(figures).toFixed(3)} ms, tip ${median(tips).toFixed(3)} ms`);
}

const [load] = await import('node:os').then((os) => os.loadavg());
await burst();
saveWork();
console.log(`load average: ${load.toFixed(2)} (2 shared cores)`);
