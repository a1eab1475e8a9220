import type { CDPSession, Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { textOf, typeExercise, waitForExercise, type Trainer } from './harness';
import { useHarness } from './use-harness';
import { EVERYDAY_BRIDGE, sendEverydayKeys, strokesIn, type Stores } from './everyday-bridge';
import { readStores } from './in-page';

// The page under a full storage: the browser's quota for the page's origin is cut down over the
// DevTools protocol, so every write of the database fails as it would on a full disk.

const harness = useHarness();
let trainer: Trainer | null = null;

const stores = (page: Page) => page.evaluate(readStores, ['progress', 'history', 'alltag']) as Promise<Stores>;

/** Sets the origin's quota (bytes), or gives the browser's own back (undefined). */
async function setQuota(page: Page, session: CDPSession, quotaSize?: number): Promise<void> {
  await session.send('Storage.overrideQuotaForOrigin', { origin: new URL(page.url()).origin, quotaSize });
}

/**
 * Leaves the page until the browser weighs the cut quota (it keeps the room it last saw for an
 * origin while the origin's database is in use), then loads it again. A write into a database of
 * its own tells when the quota holds; the page's database is not touched by it.
 */
async function restartUnderQuota(page: Page): Promise<void> {
  const url = page.url();
  const probe = () =>
    page.evaluate(
      () =>
        new Promise<string>((resolve) => {
          const open = indexedDB.open('probe');
          open.onupgradeneeded = () => open.result.createObjectStore('p', { autoIncrement: true });
          open.onerror = () => resolve(open.error?.name ?? 'error');
          open.onsuccess = () => {
            const tx = open.result.transaction('p', 'readwrite');
            tx.objectStore('p').add('x');
            const done = (result: string) => {
              open.result.close();
              resolve(result);
            };
            tx.oncomplete = () => done('ok');
            tx.onabort = () => done(tx.error?.name ?? 'abort');
          };
        }),
    );
  for (let attempt = 0; attempt < 20; attempt++) {
    await page.goto('about:blank');
    await new Promise((resolve) => setTimeout(resolve, 3000));
    await page.goto(url);
    if ((await probe()) === 'QuotaExceededError') break;
  }
  await waitForExercise(page);
}

describe('a full storage quota', () => {
  it('fails the saves of a run, the everyday statistics and an import in German; practice goes on and nothing is lost', async () => {
    trainer = await harness.openTrainer({ initScript: EVERYDAY_BRIDGE, clockAt: Date.UTC(2025, 2, 3, 9, 0, 0) });
    const { page } = trainer;
    const session = await page.context().newCDPSession(page);
    page.on('dialog', (dialog) => void dialog.accept());

    await typeExercise(page, { stepMs: 150 });
    await page.waitForFunction(() => document.getElementById('result')?.textContent?.startsWith('Bestanden'));
    await expect.poll(async () => (await stores(page)).history.length).toBe(1);

    await setQuota(page, session, 1);
    await restartUnderQuota(page);
    // Each load writes the everyday record once, so the stored state is taken after the last one.
    const before = await stores(page);
    expect(before.history).toHaveLength(1);

    // A finished run: the note under the verdict, the run kept in memory, no next exercise.
    await typeExercise(page, { stepMs: 150 });
    await page.waitForFunction(() => document.querySelector('#result .result-note') !== null);
    expect(await textOf(page, 'result')).toMatch(
      /^Bestanden! .* Übung nicht gespeichert: Der Speicherplatz ist voll\. Sie bleibt erhalten und wird mit der nächsten beendeten Übung gespeichert\.$/,
    );

    // The everyday statistics: the periodic save fails and says so in the panel's status line.
    await sendEverydayKeys(page, 40, 1000);
    await page.clock.runFor(15_000);
    await page.waitForFunction(() =>
      document.getElementById('alltagStatus')?.textContent?.startsWith('Alltagsstatistik nicht gespeichert'),
    );
    expect(await textOf(page, 'alltagStatus')).toBe('Alltagsstatistik nicht gespeichert: Der Speicherplatz ist voll.');

    // An import that does not fit changes nothing.
    const history = Array.from({ length: 2000 }, (_, i) => ({
      chars: 120,
      errors: 1,
      durationMs: 30_000 + i,
      accuracy: 0.99,
      wpm: 48,
      at: 1_700_000_000_000 + i,
      layoutId: 'qwertz-de',
      lessonIndex: 3,
    }));
    const file = {
      format: 'tastora-export',
      version: 1,
      dbVersion: 3,
      settings: {},
      progress: [],
      history,
      alltag: [],
    };
    await page.setInputFiles('#import', {
      name: 'gross.json',
      mimeType: 'application/json',
      buffer: Buffer.from(JSON.stringify(file)),
    });
    await page.waitForFunction(() => document.getElementById('datenStatus')?.textContent?.startsWith('Import fehl'));
    expect(await textOf(page, 'datenStatus')).toBe('Import fehlgeschlagen: Der Speicherplatz ist voll.');
    expect(await stores(page)).toEqual(before);

    // The page still practises; once there is room, the next run stores both runs and the everyday keys.
    await setQuota(page, session);
    await page.click('#restart');
    await page.clock.runFor(1000);
    expect(await textOf(page, 'result')).toBe('Los geht’s: einfach tippen');
    await typeExercise(page, { stepMs: 150 });
    await expect.poll(async () => (await stores(page)).history.length).toBe(3);
    expect(await textOf(page, 'result')).not.toContain('nicht gespeichert');
    await page.clock.runFor(15_000);
    await expect.poll(async () => strokesIn((await stores(page)).alltag[0])).toBe(40);
    expect(trainer.console.filter((line) => line.startsWith('pageerror'))).toEqual([]);
  });
});
