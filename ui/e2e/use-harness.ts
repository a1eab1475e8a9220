// The browser tests' one set-up: a test file calls `useHarness()` at its top and gets the harness
// started before its first test and closed after its last. Kept apart from the harness itself
// because the benchmarks use that outside the test runner, where "vitest" cannot be imported.
import { afterAll, afterEach, beforeAll } from 'vitest';
import type { Browser, BrowserContext, BrowserContextOptions } from 'playwright-core';
import { openTrainer, startHarness, type Harness, type OpenOptions, type Trainer } from './harness';

export interface HarnessUse {
  /** The browser and the served page's address; read them inside tests and hooks only. */
  readonly browser: Browser;
  readonly url: string;
  /** The trainer in a fresh context (see `openTrainer`), closed after the test. */
  openTrainer(options?: OpenOptions): Promise<Trainer>;
  /** A fresh browser context, closed after the test. */
  newContext(options?: BrowserContextOptions): Promise<BrowserContext>;
}

export function useHarness(): HarnessUse {
  let harness: Harness | null = null;
  // Closed after every test, passed or failed, so that no test sees another one's pages.
  let contexts: BrowserContext[] = [];

  beforeAll(async () => {
    harness = await startHarness();
  });
  afterAll(async () => {
    await harness?.close();
  });
  afterEach(async () => {
    const closing = contexts;
    contexts = [];
    for (const context of closing) await context.close();
  });

  const started = (): Harness => {
    if (!harness) throw new Error('Der Browser-Test-Aufbau läuft erst vor dem ersten Test.');
    return harness;
  };
  return {
    get browser() {
      return started().browser;
    },
    get url() {
      return started().url;
    },
    async openTrainer(options) {
      const trainer = await openTrainer(started(), options);
      contexts.push(trainer.context);
      return trainer;
    },
    async newContext(options) {
      const context = await started().browser.newContext(options);
      contexts.push(context);
      return context;
    },
  };
}
