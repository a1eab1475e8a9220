// The progress views over a seeded learner: their figures against the stored records, the lesson
// overview's choice, and screenshots at a wide and a narrow window (written to TASTORA_SHOTS).
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { exerciseText, textOf, type Trainer } from './harness';
import { useHarness } from './use-harness';
import { writeStores } from './in-page';
import { dailyLog, progressRecord, progressRuns } from './progress-fixture';

// 10:00 in Berlin on 3 March 2025.
const NOW = Date.UTC(2025, 2, 3, 9, 0, 0);
const DAY_MS = 24 * 60 * 60 * 1000;
const RUNS = progressRuns(360, NOW);
const CURRENT = RUNS[RUNS.length - 1].entry.lessonIndex;

const harness = useHarness();
let trainer: Trainer | null = null;

/** The page over the seeded records, with the progress views drawn. */
async function openSeeded(width = 1100, height = 900): Promise<Page> {
  const settings = {
    layoutId: 'qwertz-de',
    mode: 'physical',
    language: 'de',
    stopOnError: false,
    lessonIndex: CURRENT,
    dailyGoalMin: 12,
  };
  trainer = await harness.openTrainer({
    clockAt: NOW,
    initScript: `if (!localStorage.getItem('tq.settings')) {
      localStorage.setItem('tq.settings', ${JSON.stringify(JSON.stringify(settings))});
      localStorage.setItem('tq.daily', ${JSON.stringify(JSON.stringify(dailyLog(NOW)))});
    }`,
  });
  const page = trainer.page;
  await page.setViewportSize({ width, height });
  await page.evaluate(writeStores, { progress: [progressRecord()], history: RUNS.map((r) => r.entry) });
  await page.reload();
  // The history views are drawn once they come into view.
  await page.locator('#verlauf').scrollIntoViewIfNeeded();
  await page.waitForSelector('#lektionenZeilen tr');
  await page.waitForFunction(() => document.querySelectorAll('#verlaufLaeufe canvas').length > 0);
  return page;
}

function overviewTable(page: Page): Promise<string[][]> {
  return page.$$eval('#lektionenZeilen tr', (rows) =>
    rows.map((row) => Array.from(row.children).map((cell) => (cell.textContent ?? '').trim())),
  );
}

describe('progress views over two months of practice', () => {
  it('show each lesson’s runs, best speed and state as the history holds them', async () => {
    const page = await openSeeded();
    const table = await overviewTable(page);
    expect(table.map((row) => row[0])).toEqual(
      await page.$$eval('#lesson option', (options) => options.map((o) => o.textContent)),
    );
    const expected = table.map((_, lesson) => {
      const runs = RUNS.filter((r) => r.lesson === lesson);
      const state = lesson === CURRENT ? 'aktuell' : runs.some((r) => r.advanced) ? 'bestanden' : 'noch nicht';
      const best = runs.length > 0 ? `${Math.round(Math.max(...runs.map((r) => r.entry.wpm)))} WPM` : '–';
      return [state, best, String(runs.length)];
    });
    expect(table.map((row) => row.slice(1))).toEqual(expected);
    // Lessons after the plan are listed and not yet reached.
    expect(table.slice(-3).map((row) => [row[0], row[1]])).toEqual([
      ['13: Ziffern', 'noch nicht'],
      ['14: Satzzeichen', 'noch nicht'],
      ['15: Texte', 'noch nicht'],
    ]);
  });

  it('write the chart’s figures into its caption, for 30 days and for all runs', async () => {
    const page = await openSeeded();
    // The page's clock runs on from NOW, so the run standing exactly 30 days before NOW drops out.
    const month = RUNS.filter((r) => r.entry.at > NOW - 30 * DAY_MS).map((r) => r.entry);
    const last = RUNS[RUNS.length - 1].entry;
    const best = (entries: typeof month) => Math.round(Math.max(...entries.map((e) => e.wpm)));
    const caption = await textOf(page, 'verlaufText');
    expect(caption).toContain(
      `Letzte Übung: ${Math.round(last.wpm)} WPM bei ${Math.round(last.accuracy * 100)} % Genauigkeit.`,
    );
    expect(caption).toContain(`${month.length} Übungen in den letzten 30 Tagen, bestes Tempo ${best(month)} WPM`);
    // Today 4 + 0 minutes of the log; the goal of 12 minutes reached on the days with 12 or more.
    const days = Object.values(dailyLog(NOW).days).map((ms) => ms / 60000);
    expect(caption).toContain(`Tagesziel an ${days.filter((m) => m >= 12).length} von 14 Tagen erreicht.`);
    await page.click('button[data-range="all"]');
    await page.waitForFunction(() => document.getElementById('verlaufText')!.textContent!.includes('insgesamt'));
    expect(await textOf(page, 'verlaufText')).toContain(
      `${RUNS.length} Übungen insgesamt, bestes Tempo ${best(RUNS.map((r) => r.entry))} WPM`,
    );
  });

  it('colour the keys by errors and by speed, weakest named, with the fingers’ error rates', async () => {
    const page = await openSeeded();
    const heatOf = (codes: string[]) =>
      page.evaluate(
        (cs) => cs.map((c) => document.querySelector<HTMLElement>(`#kbd .key[data-code="${c}"]`)!.dataset.heat ?? ''),
        codes,
      );
    expect(await heatOf(['KeyQ', 'KeyA'])).toEqual(['', '']);
    await page.click('button[data-heat="errors"]');
    await page.waitForFunction(() => document.getElementById('kbd')!.classList.contains('is-heat'));
    // q: 30 of 90 strokes wrong; ü: 14 of 94; a: 4 of 404; k: too few strokes; 1: none at all.
    expect(await heatOf(['KeyQ', 'BracketLeft', 'KeyA', 'KeyK', 'Digit1'])).toEqual(['4', '3', '0', 'none', 'none']);
    expect(await page.getAttribute('#kbd .key[data-code="KeyQ"]', 'title')).toBe('q: 33 % Fehler (90 Anschläge)');
    expect(await textOf(page, 'heatText')).toBe('Die meisten Fehler: q · ü');
    await page.click('button[data-heat="tempo"]');
    await page.waitForFunction(() => document.getElementById('heatText')!.textContent!.startsWith('Am langsamsten'));
    // x: 1100 ms per stroke is 11 WPM, y: 950 ms about 13 WPM, q: 420 ms about 29 WPM (a middle
    // step, not named); a: 260 ms about 46 WPM.
    expect(await heatOf(['KeyX', 'KeyZ', 'KeyQ', 'KeyA'])).toEqual(['4', '4', '2', '1']);
    expect(await textOf(page, 'heatText')).toBe('Am langsamsten: x · y');
    const fingers = await page.$$eval('#fingerFehler li', (items) => items.map((li) => li.textContent));
    expect(fingers[0]).toBe('linker kleiner Finger7 %');
    expect(fingers).toHaveLength(9);
    await page.click('button[data-heat="finger"]');
    // The switch redraws in a task of its own, as the other two did above.
    await page.waitForFunction(() => !document.getElementById('kbd')!.classList.contains('is-heat'));
    expect(await heatOf(['KeyQ'])).toEqual(['']);
  });

  it('start a lesson chosen in the overview', async () => {
    const page = await openSeeded();
    await page.click('#lektionenZeilen button[data-lesson="12"]');
    await page.waitForFunction(() => (document.getElementById('lesson') as HTMLSelectElement).value === '12');
    expect(await textOf(page, 'new')).toBe('1 2 3 4 5 6 7 8 9 0');
    expect(/[0-9]/.test(await exerciseText(page))).toBe(true);
    expect(await page.evaluate(() => document.activeElement?.id)).toBe('text');
    await page.waitForSelector('#lektionenZeilen tr.is-current button[data-lesson="12"]');
  });

  it.runIf(process.env.TASTORA_SHOTS)('look right at 1100 and 420 pixels', async () => {
    const dir = process.env.TASTORA_SHOTS!;
    mkdirSync(dir, { recursive: true });
    for (const width of [1100, 420]) {
      const page = await openSeeded(width, 900);
      await page.click('button[data-heat="errors"]');
      await page.waitForFunction(() => document.getElementById('kbd')!.classList.contains('is-heat'));
      await page.screenshot({ path: join(dir, `progress-${width}.png`), fullPage: true });
      for (const id of ['tastenKarte', 'verlauf', 'lektionen']) {
        await page.locator(`#${id}`).screenshot({ path: join(dir, `${id}-${width}.png`) });
      }
      await trainer!.context.close();
      trainer = null;
    }
  });
});
