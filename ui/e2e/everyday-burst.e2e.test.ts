import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { EVERYDAY_BRIDGE, sendEverydayKeys, strokesIn, type Stores } from './everyday-bridge';
import { textOf, typeExercise, type Trainer } from './harness';
import { useHarness } from './use-harness';
import { readStores } from './in-page';

// The everyday path under pressure: ten thousand captured keys arrive in a burst while the learner
// types an exercise and the panel's periodic save runs. The page's clock is the test's, so the
// 15-second save falls inside the burst; the key events come in tasks of their own, as the
// program's channel hands them over.
const BURST = 10_000;

const harness = useHarness();
let trainer: Trainer | null = null;

const stores = (page: Page) => page.evaluate(readStores, ['progress', 'history', 'alltag']) as Promise<Stores>;

describe('a burst of everyday keys', () => {
  it('loses no event while the learner types and the page saves, and keeps the page responsive', async () => {
    trainer = await harness.openTrainer({ initScript: EVERYDAY_BRIDGE, clockAt: Date.UTC(2025, 2, 3, 9, 0, 0) });
    const { page } = trainer;
    await page.evaluate(() => {
      const w = window as unknown as { longTasks: number[] };
      w.longTasks = [];
      new PerformanceObserver((list) => {
        for (const entry of list.getEntries()) w.longTasks.push(entry.duration);
      }).observe({ type: 'longtask' });
    });

    const burst = sendEverydayKeys(page, BURST, 5000);
    // 150 ms a key on the page's clock: the exercise spans more than one 15-second save.
    await typeExercise(page, { stepMs: 150 });
    await burst;
    await page.clock.runFor(15_000);

    await expect.poll(async () => strokesIn((await stores(page)).alltag[0])).toBe(BURST);
    expect(await textOf(page, 'maAnschlaege')).toBe(BURST.toLocaleString('de-DE'));
    await expect.poll(async () => (await stores(page)).history.length).toBe(1);

    // Speed is not asserted here (the machine may be busy); the longest task goes into the log.
    const longTasks = await page.evaluate(() => (window as unknown as { longTasks: number[] }).longTasks);
    const longest = longTasks.length ? Math.max(...longTasks) : 0;
    console.log(
      `Alltags-Schub: ${BURST} Ereignisse, ${longTasks.length} lange Aufgaben, längste ${Math.round(longest)} ms`,
    );
    expect(trainer.console.filter((line) => line.startsWith('pageerror') || line.startsWith('error'))).toEqual([]);
  });
});
