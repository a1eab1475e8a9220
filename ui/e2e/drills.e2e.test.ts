import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { exerciseText, textOf, typeExercise, waitForExercise } from './harness';
import { useHarness } from './use-harness';
import { readStores } from './in-page';
import { DRILL_EXPORT, DRILL_LESSON, importFile } from './drill-fixture';

const CLOCK_START = Date.UTC(2025, 2, 3, 9, 0, 0);
const STEP_MS = 150;

const harness = useHarness();

/** Opens the page on a fake clock that stands still, so a typed run's intervals are exact. */
async function openPaused(): Promise<Page> {
  const { page } = await harness.openTrainer({ clockAt: CLOCK_START });
  await page.clock.pauseAt(CLOCK_START + 60_000);
  return page;
}

async function history(page: Page): Promise<Record<string, unknown>[]> {
  return (await page.evaluate(readStores, ['history'])).history as Record<string, unknown>[];
}

async function waitForHistory(page: Page, count: number): Promise<Record<string, unknown>[]> {
  await expect.poll(async () => (await history(page)).length).toBe(count);
  return history(page);
}

const LESSON = DRILL_LESSON;

/** The list's lines as the learner reads them, without the buttons. */
function listLines(page: Page, id: string): Promise<string[]> {
  return page.evaluate(
    (listId) =>
      Array.from(document.querySelectorAll(`#${listId} li.drill-item`), (li) =>
        Array.from(li.querySelectorAll('span'), (s) => s.textContent).join(' '),
      ),
    id,
  );
}

describe('drills from the statistics', () => {
  it('names the imported confusions in order, drills one without moving the lesson, and returns to the plan', async () => {
    const page = await openPaused();
    await importFile(page, DRILL_EXPORT);
    await expect
      .poll(() => listLines(page, 'verwechslungen'))
      .toEqual(['r statt t 17× von 240 Trainer', 'o statt i 9× von 60 Alltag', 'w statt e 5× von 100 Trainer']);

    await page.click('#verwechslungen [data-confusion="0"]');
    await page.waitForFunction(() => !document.getElementById('nebenbei')!.hidden);
    expect(await textOf(page, 'nebenbeiText')).toBe('Verwechslung r/t');
    const text = await exerciseText(page);
    const drilled = [...text].filter((c) => c === 'r' || c === 't').length;
    expect(drilled / text.length).toBeGreaterThanOrEqual(0.25);
    expect(text).toMatch(/t.?r|r.?t/);

    await typeExercise(page, { stepMs: STEP_MS });
    const [entry] = await waitForHistory(page, 1);
    expect(entry).toMatchObject({ kind: 'verwechslung', label: 'Verwechslung r/t', lessonIndex: LESSON });
    await expect.poll(() => textOf(page, 'nebenbeiText')).toBe('Verwechslung r/t: 1 Lauf, 100 %');
    expect(await page.inputValue('#lesson')).toBe(String(LESSON));
    expect(JSON.parse((await page.evaluate(() => localStorage.getItem('tq.settings')))!).lessonIndex).toBe(LESSON);

    await page.click('#zumPlan');
    expect(await page.isHidden('#nebenbei')).toBe(true);
    expect(await textOf(page, 'new')).toBe('t u');
  });

  it('says so when there is not enough data yet', async () => {
    const page = await openPaused();
    // The drill card fills in after the first exercise is on screen.
    await expect.poll(() => textOf(page, 'verwechslungen')).toMatch(/^Noch zu wenige Fehler/);
    expect(await listLines(page, 'verwechslungen')).toEqual([]);
    await expect.poll(() => textOf(page, 'langsamePaare')).toMatch(/^Noch zu wenige Anschläge/);
  });
});

describe('chosen keys', () => {
  it('the left hand gives a text of only those keys', async () => {
    const page = await openPaused();
    await page.click('[data-shortcut="links"]');
    expect(await page.inputValue('#tastenFeld')).toBe('q w e r t a s d f g y x c v b');
    expect(await page.getAttribute('#tastenBild [data-key="q"]', 'aria-pressed')).toBe('true');
    await page.click('#tastenUeben');
    await page.waitForFunction(() => !document.getElementById('nebenbei')!.hidden);
    const text = await exerciseText(page);
    expect(text.length).toBeGreaterThanOrEqual(100);
    expect([...new Set(text)].filter((c) => !'qwertasdfgyxcvb '.includes(c))).toEqual([]);
  });
});

describe('an own text', () => {
  const OWN =
    'Der Wind wehte über das Feld, und die Kinder liefen nach Hause. „Morgen“, sagte die Mutter, ' +
    '„gehen wir wieder hinaus.“\n\nAm Abend saßen alle am Tisch und aßen Brot mit Käse. Dann las der Vater ' +
    'eine Geschichte vor, bis die Kleinen einschliefen und es still wurde im ganzen Haus.';

  it('starts with its first words, lists the quotes, and goes on at the second section after a reload', async () => {
    const page = await openPaused();
    await page.fill('#eigenFeld', OWN);
    await expect.poll(() => textOf(page, 'eigenZeichenListe')).toBe('Nicht auf dem Layout: „ → ", “ → "');
    await page.click('#eigenUeben');
    await page.waitForFunction(() => !document.getElementById('nebenbei')!.hidden);
    const first = await exerciseText(page);
    expect(first.startsWith('Der Wind wehte über das Feld, und die Kinder')).toBe(true);
    expect(first.length).toBeLessThanOrEqual(120);
    expect(await textOf(page, 'eigenStatus')).toBe('Abschnitt 1 von 3');

    await typeExercise(page, { stepMs: STEP_MS });
    const [entry] = await waitForHistory(page, 1);
    expect(entry).toMatchObject({ kind: 'text', label: 'Eigener Text' });

    await page.reload();
    await waitForExercise(page);
    // The card's controls follow the first frame; this page's clock (frames included) runs only when told.
    await expect
      .poll(async () => {
        await page.clock.runFor(50);
        return textOf(page, 'eigenStatus');
      })
      .toBe('Gespeichert: Abschnitt 2 von 3. „Üben“ macht dort weiter.');
    await page.click('#eigenUeben');
    await page.waitForFunction(() => !document.getElementById('nebenbei')!.hidden);
    const second = await exerciseText(page);
    // The second section picks up at the word after the first one's last.
    const rest = OWN.replace(/\s+/g, ' ')
      .replace(/[„“]/g, '"')
      .slice(first.length + 1);
    expect(rest.startsWith(second)).toBe(true);

    await page.click('#eigenEntfernen');
    expect(await page.isHidden('#nebenbei')).toBe(true);
    expect(await page.evaluate(() => localStorage.getItem('tq.eigenerText'))).toBeNull();
  });

  it('refuses a file that is not UTF-8 text, with a German message', async () => {
    const page = await openPaused();
    await page.setInputFiles('#eigenDatei', {
      name: 'alt.txt',
      mimeType: 'text/plain',
      buffer: Buffer.from([0x47, 0x72, 0xfc, 0xdf, 0x65]),
    });
    await expect
      .poll(() => textOf(page, 'eigenStatus'))
      .toBe('Die Datei ist keine reine Textdatei in UTF-8. Bitte als „Nur Text“ (UTF-8) speichern und erneut öffnen.');
  });
});
