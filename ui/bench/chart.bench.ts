// Chart benchmark: the "Verlauf" card drawn over a history of 20,000 runs of one layout, in
// Debian's chromium. Usage: npm run build && npm run bench:chart
//
// The card measures each drawing itself (from its data to the end of uPlot's draw); the first
// drawing creates the charts over the last 30 days (about half of the runs), each switch between
// "Alle" and "30 Tage" draws the same charts with new data.
import { join } from 'node:path';
import { openTrainer, startHarness } from '../e2e/harness';
import { plausibleHistory } from '../e2e/history';
import { writeStores } from '../e2e/in-page';

const HISTORY_SIZE = 20_000;
const SWITCHES = 10;

const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

async function main(): Promise<void> {
  const harness = await startHarness();
  try {
    const { page, context } = await openTrainer(harness);
    await page.setViewportSize({ width: 1100, height: 900 });
    await page.evaluate(writeStores, { history: plausibleHistory(HISTORY_SIZE, Date.now(), ['qwertz-de']) });
    await page.reload();
    await page.locator('#verlauf').scrollIntoViewIfNeeded();
    await page.waitForFunction(() => performance.getEntriesByName('tastora:chart').length === 1, undefined, {
      timeout: 60_000,
    });
    for (let i = 0; i < SWITCHES; i++) {
      const range = i % 2 === 0 ? 'all' : 'month';
      await page.click(`button[data-range="${range}"]`);
      await page.waitForFunction((n) => performance.getEntriesByName('tastora:chart').length === n, i + 2);
    }
    const draws = await page.evaluate(() =>
      performance
        .getEntriesByName('tastora:chart')
        .map((e) => ({ ms: e.duration, runs: (e as PerformanceMeasure).detail as number })),
    );
    const all = draws.filter((d) => d.runs === HISTORY_SIZE).map((d) => d.ms);
    const month = draws
      .slice(1)
      .filter((d) => d.runs !== HISTORY_SIZE)
      .map((d) => d.ms);
    const fmt = (ms: number) => `${ms.toFixed(1)} ms`;
    console.log(`history: ${HISTORY_SIZE} runs over 60 days (${join('ui', 'e2e', 'history.ts')})`);
    console.log(`first drawing (creates the charts, ${draws[0].runs} runs of the last 30 days): ${fmt(draws[0].ms)}`);
    console.log(
      `"Alle", ${HISTORY_SIZE} runs: median ${fmt(median(all))}, max ${fmt(Math.max(...all))} (${all.length} draws)`,
    );
    console.log(
      `"30 Tage", ${month.length > 0 ? draws[1 + 1].runs : 0} runs: median ${fmt(median(month))} (${month.length} draws)`,
    );
    await context.close();
  } finally {
    await harness.close();
  }
}

await main();
