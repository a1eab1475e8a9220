// An export file whose statistics hold known confusions (from the trainer and from everyday typing)
// and one clearly slow pair, for the browser tests of the card "Üben nach Wahl".
import type { Page } from 'playwright-core';
import { expect } from 'vitest';
import { exerciseReady } from './in-page';

const stat = (hits: number, confusions: Record<string, number> = {}, ewmaMs = 200) => ({
  hits,
  errors: Object.values(confusions).reduce((a, b) => a + b, 0),
  ewmaMs,
  confusions,
});

/** Lesson 4 has taught the home row, e n, i r and t u: every character of the confusions below. */
export const DRILL_LESSON = 3;

const PAIR_MS: Record<string, number> = { ja: 410, ca: 190, en: 230, er: 220, ch: 250, de: 210, te: 235, un: 225 };

export const DRILL_EXPORT = {
  format: 'tastora-export',
  version: 1,
  dbVersion: 3,
  exportedAt: '2025-03-01T10:00:00.000Z',
  settings: { layoutId: 'qwertz-de', mode: 'physical', language: 'de', lessonIndex: DRILL_LESSON, stopOnError: true },
  progress: [
    {
      schema: 2,
      layoutId: 'qwertz-de',
      keys: { t: stat(223, { r: 17 }), e: stat(95, { w: 5 }), a: stat(300) },
      bigrams: Object.fromEntries(Object.entries(PAIR_MS).map(([pair, ms]) => [pair, stat(30, {}, ms)])),
      fingers: {},
      keyTempo: {},
    },
  ],
  history: [],
  alltag: [{ layoutId: 'qwertz-de', updatedAt: 1, keys: { i: stat(51, { o: 9 }) }, bigrams: {}, fingers: {} }],
};

/** Imports the file through "Meine Daten", answering the question, and waits for the reloaded page. */
export async function importFile(page: Page, content: object): Promise<void> {
  page.on('dialog', (dialog) => void dialog.accept());
  // The data card is wired with the parts that follow the first exercise; the drills' lists, filled
  // by the same parts without a timer, tell that they are there.
  await page.waitForFunction(() => document.getElementById('verwechslungen')!.childElementCount > 0);
  await Promise.all([
    page.waitForEvent('load'),
    page.setInputFiles('#import', {
      name: 'export.json',
      mimeType: 'application/json',
      buffer: Buffer.from(JSON.stringify(content)),
    }),
  ]);
  // The page's clock may be paused: the parts after the first exercise wait for a frame, and the
  // exercise made from the new data for them.
  await expect
    .poll(async () => {
      await page.clock.runFor(50);
      // The drills' lists are filled by the later parts, without a timer of their own.
      const later = await page.evaluate(() => document.getElementById('verwechslungen')!.childElementCount > 0);
      return later && (await page.evaluate(exerciseReady));
    })
    .toBe(true);
}
