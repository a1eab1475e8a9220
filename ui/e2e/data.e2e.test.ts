import { readFile } from 'node:fs/promises';
import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { cursorIndex, exerciseText, textOf, typeExercise, waitForExercise, type Trainer } from './harness';
import { useHarness } from './use-harness';
import { computeSummary, summaryTexts, WEEK_MS } from '../src/app/summary';
import { plausibleHistory } from './history';
import { exerciseReady, readStores, writeStores } from './in-page';

// 10:00 in Berlin on 3 March 2025: the day key is 2025-03-03.
const CLOCK_START = Date.UTC(2025, 2, 3, 9, 0, 0);
const TODAY = '2025-03-03';
const STEP_MS = 150;

const harness = useHarness();
let trainer: Trainer | null = null;

type Stores = Record<'progress' | 'history' | 'alltag', unknown[]>;

/** The three data stores as the page's database holds them, read over a connection of the test's own. */
function stores(page: Page): Promise<Stores> {
  return page.evaluate(readStores, ['progress', 'history', 'alltag']) as Promise<Stores>;
}

/** Puts records into the page's database beside its own connection, as earlier sessions would have. */
function seed(page: Page, data: Stores): Promise<void> {
  return page.evaluate(writeStores, data);
}

const stat = (hits: number) => ({ hits, errors: 1, ewmaMs: 210.5, confusions: { d: 1 } });
const SEEDED: Stores = {
  progress: [
    {
      schema: 2,
      layoutId: 'qwerty-us',
      keys: { a: stat(4) },
      bigrams: { ' a': stat(2) },
      fingers: { L5: stat(4) },
      keyTempo: { a: { targetWpm: 19.5, stableRuns: 2 } },
    },
    { schema: 2, layoutId: 'qwertz-de', keys: { ö: stat(7) }, bigrams: {}, fingers: { R5: stat(7) }, keyTempo: {} },
  ],
  history: [1, 2, 3].map((i) => ({
    chars: 100 + i,
    errors: i,
    durationMs: 30000 + i,
    accuracy: 0.97,
    wpm: 40 + i,
    at: CLOCK_START - i * 1000,
    layoutId: 'qwertz-de',
    lessonIndex: i,
  })),
  alltag: [{ layoutId: 'qwertz-de', updatedAt: CLOCK_START, keys: { e: stat(20) }, bigrams: {}, fingers: {} }],
};

async function waitForText(page: Page, id: string, expected: string): Promise<void> {
  await page.waitForFunction(([el, text]) => document.getElementById(el)?.textContent?.trim() === text, [
    id,
    expected,
  ] as const);
}

/** Answers every confirmation with `answer.yes` and records its question. */
function answerDialogs(page: Page) {
  const state = { yes: true, questions: [] as string[] };
  page.on('dialog', (dialog) => {
    state.questions.push(dialog.message());
    void (state.yes ? dialog.accept() : dialog.dismiss());
  });
  return state;
}

function chooseImport(page: Page, name: string, content: string): Promise<void> {
  return page.setInputFiles('#import', { name, mimeType: 'application/json', buffer: Buffer.from(content) });
}

const IMPORT_QUESTION = 'Import ersetzt alle aktuellen Daten. Fortfahren?';

/** Runs in the large import: enough that reading the history back would show, small enough for CI. */
const BIG = 12_000;
/** Writing that many runs takes seconds, and many more on a loaded machine. */
const BIG_TIMEOUT = 120_000;

describe('settings', () => {
  it('survive a reload', async () => {
    trainer = await harness.openTrainer();
    const { page } = trainer;
    await page.selectOption('#mode', 'system');
    await page.selectOption('#lang', 'en');
    await page.click('#stop');
    await page.selectOption('#goalMin', '15');
    await page.reload();
    await waitForExercise(page);
    expect(await page.inputValue('#mode')).toBe('system');
    expect(await page.inputValue('#lang')).toBe('en');
    expect(await page.isChecked('#stop')).toBe(false);
    expect(await page.inputValue('#goalMin')).toBe('15');
    expect(await textOf(page, 'tzText')).toBe('0 von 15 Min, noch 15 Min');
  });
});

describe('my data', () => {
  it('export, wipe and import of the exported file restore the same records', async () => {
    trainer = await harness.openTrainer({ clockAt: CLOCK_START });
    const { page } = trainer;
    await seed(page, SEEDED);
    await page.selectOption('#goalMin', '10');
    await page.evaluate(() => localStorage.setItem('tq.alltagUeben', '0'));
    const before = await stores(page);

    const [download] = await Promise.all([page.waitForEvent('download'), page.click('#export')]);
    expect(download.suggestedFilename()).toBe(`tastora-export-${TODAY}.json`);
    const content = await readFile(await download.path(), 'utf8');
    await waitForText(page, 'datenStatus', 'Exportiert: 2 Layout(s), 3 Übungen.');
    const file = JSON.parse(content);
    expect(file).toMatchObject({
      format: 'tastora-export',
      version: 1,
      dbVersion: 3,
      progress: before.progress,
      history: before.history,
      alltag: before.alltag,
    });
    expect(file.settings.dailyGoalMin).toBe(10);

    const dialogs = answerDialogs(page);
    await Promise.all([page.waitForEvent('load'), page.click('#wipe')]);
    expect(dialogs.questions).toHaveLength(1);
    expect(dialogs.questions[0]).toMatch(/^Wirklich alle Daten löschen\?/);
    await waitForExercise(page);
    expect(await stores(page)).toEqual({ progress: [], history: [], alltag: [] });
    expect(await page.evaluate(() => Object.keys(localStorage).filter((k) => k.startsWith('tq.')))).toEqual([]);
    expect(await page.inputValue('#goalMin')).toBe('12');
    expect(await textOf(page, 'weekCount')).toBe('0 Einheiten');

    await Promise.all([page.waitForEvent('load'), chooseImport(page, 'export.json', content)]);
    expect(dialogs.questions.slice(1)).toEqual([IMPORT_QUESTION]);
    await waitForExercise(page);
    const after = await stores(page);
    expect(after.history).toEqual(before.history);
    expect(after.progress).toEqual(before.progress);
    expect(after.alltag).toEqual(before.alltag);
    expect(await page.inputValue('#goalMin')).toBe('10');
    await waitForText(page, 'weekCount', '3 Einheiten');
    expect(await textOf(page, 'bestWpm')).toBe('43 WPM');
    // Everyday keys of the store are not part of the file.
    expect(await page.evaluate(() => localStorage.getItem('tq.alltagUeben'))).toBeNull();
  });

  it(
    'a large export replaces the history and shows its totals at once after the reload, and again after the next',
    async () => {
      trainer = await harness.openTrainer({ clockAt: CLOCK_START });
      const { page } = trainer;
      await seed(page, SEEDED);
      // No run within ten minutes of the week's edge, so the test's own duration cannot move one across.
      const history = plausibleHistory(BIG, CLOCK_START, ['qwertz-de', 'qwerty-us']).filter(
        (entry) => Math.abs(entry.at - (CLOCK_START - WEEK_MS)) > 10 * 60_000,
      );
      const file = { format: 'tastora-export', version: 1, settings: { layoutId: 'qwerty-us' }, progress: [], history };
      const expected = (layoutId: string) => summaryTexts(computeSummary(history, layoutId, CLOCK_START));
      answerDialogs(page);

      await Promise.all([
        page.waitForEvent('load', { timeout: BIG_TIMEOUT }),
        chooseImport(page, 'gross.json', JSON.stringify(file)),
      ]);
      await page.waitForFunction(exerciseReady, undefined, { polling: 20, timeout: BIG_TIMEOUT });
      await waitForText(page, 'weekCount', expected('qwerty-us').weekCount);
      const shown = async () => ({
        weekCount: await textOf(page, 'weekCount'),
        bestWpm: await textOf(page, 'bestWpm'),
        practiceTime: await textOf(page, 'practiceTime'),
      });
      expect(await shown()).toEqual(expected('qwerty-us'));
      expect((await stores(page)).history).toEqual(history);

      // The next page reads the history itself and must come to the same figures.
      await page.reload();
      await page.waitForFunction(exerciseReady, undefined, { polling: 20, timeout: BIG_TIMEOUT });
      // The exercise kept from the last page is typeable at once; the figures follow the history's read.
      await waitForText(page, 'weekCount', expected('qwerty-us').weekCount);
      expect(await shown()).toEqual(expected('qwerty-us'));
      await page.selectOption('#layout', 'qwertz-de');
      await waitForText(page, 'weekCount', expected('qwertz-de').weekCount);
      expect(await shown()).toEqual(expected('qwertz-de'));
    },
    3 * BIG_TIMEOUT,
  );

  it('a bad file shows its message and changes nothing', async () => {
    trainer = await harness.openTrainer();
    const { page } = trainer;
    await seed(page, SEEDED);
    const before = await stores(page);
    const settings = await page.evaluate(() => localStorage.getItem('tq.settings'));
    // A marker that a reload would lose.
    await page.evaluate(() => ((window as unknown as { marker: number }).marker = 1));

    const dialogs = answerDialogs(page);
    const versionTwo = JSON.stringify({
      format: 'tastora-export',
      version: 2,
      progress: [],
      history: [],
      settings: {},
    });
    await chooseImport(page, 'other.json', versionTwo);
    await waitForText(page, 'datenStatus', 'Import fehlgeschlagen: Export-Version 2 wird nicht unterstützt.');
    expect(dialogs.questions).toEqual([IMPORT_QUESTION]);
    expect(await page.inputValue('#import')).toBe('');

    // The chooser was emptied, so the same file can start a new import; declined, it changes
    // nothing and takes the last failure's message off the status line.
    dialogs.yes = false;
    await chooseImport(page, 'other.json', versionTwo);
    await expect.poll(() => dialogs.questions.length).toBe(2);
    await waitForText(page, 'datenStatus', '');

    // Text that is no JSON fails with the parser's message, before any question.
    await chooseImport(page, 'other.json', 'kein json');
    await page.waitForFunction(() => document.getElementById('datenStatus')?.textContent !== '');
    expect(await textOf(page, 'datenStatus')).toMatch(/^Import fehlgeschlagen: ./);
    expect(dialogs.questions).toHaveLength(2);

    expect(await stores(page)).toEqual(before);
    expect(await page.evaluate(() => localStorage.getItem('tq.settings'))).toBe(settings);
    expect(await page.evaluate(() => (window as unknown as { marker?: number }).marker)).toBe(1);
  });
});

describe('daily goal', () => {
  it('reached during a run shows "Heute geschafft" and starts no next exercise by itself', async () => {
    // Two seconds short of the 12-minute goal before the page loads.
    const daily = JSON.stringify({ days: { [TODAY]: 12 * 60000 - 2000 }, doneOn: null });
    trainer = await harness.openTrainer({
      clockAt: CLOCK_START,
      initScript: `localStorage.setItem('tq.daily', ${JSON.stringify(daily)})`,
    });
    const { page } = trainer;
    await page.clock.pauseAt(CLOCK_START + 60_000);
    expect(await textOf(page, 'tzText')).toBe('11 von 12 Min, noch 1 Min');
    expect(await page.isHidden('#geschafft')).toBe(true);

    const text = await typeExercise(page, { stepMs: STEP_MS });
    await page.waitForSelector('#geschafft', { state: 'visible' });
    expect(await textOf(page, 'geschafft')).toContain('Heute geschafft');
    expect(await textOf(page, 'geschafftText')).toBe(
      'Du hast dein Tagesziel von 12 Minuten erreicht. Kurz und regelmäßig bringt mehr als lange am Stück. Mach morgen weiter, oder übe noch eine Runde, wenn du Lust hast.',
    );
    expect(await textOf(page, 'tzText')).toMatch(/^12 Min geübt, Ziel von 12 Min erreicht$/);
    expect(await page.getAttribute('#tzBar', 'class')).toContain('is-done');

    await page.clock.runFor(5000);
    expect(await exerciseText(page)).toBe(text);
    expect(await cursorIndex(page)).toBe(-1);

    await page.click('#geschafftMore');
    await page.waitForSelector('#geschafft', { state: 'hidden' });
    expect(await exerciseText(page)).not.toBe(text);
    const stored = await page.evaluate(() => JSON.parse(localStorage.getItem('tq.daily') as string));
    expect(stored.doneOn).toBe(TODAY);
  });
});
