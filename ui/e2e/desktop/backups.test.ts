// The engine losing its store, caused for real: the program quits normally after two runs, the
// engine's IndexedDB folder is deleted as the engine's own loss leaves it, and the next start offers
// the program's backup back; a restore brings every record back, "Neu beginnen" keeps the backups.
import { readdirSync, readFileSync, rmSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core-cdp';
import { attach, exerciseText, launch, makeHome, typeText, waitFor, waitForExercise, type Run } from './program';
import { useDisplay } from './use-display';
import { readStores, writeStores } from '../in-page';

const desk = useDisplay();

type Stores = Record<'progress' | 'history' | 'alltag', unknown[]>;

const EVERYDAY = {
  layoutId: 'qwertz-de',
  updatedAt: 1_765_000_000_000,
  keys: { e: { hits: 20, errors: 1, ewmaMs: 210.5, confusions: { d: 1 } } },
  bigrams: {},
  fingers: {},
};

function start(): Promise<Run> {
  return launch(desk.display, desk.home).then((run) => {
    desk.runs.push(run);
    return run;
  });
}

/**
 * Each store's records as sorted JSON texts: the order of the records is the engine's. The everyday
 * statistics without their time of saving, which the page renews whenever it saves them.
 */
function sortedStores(read: Stores): Stores {
  const sorted = (records: unknown[]) => records.map((r) => JSON.stringify(r)).sort();
  const everyday = read.alltag.map((record) => ({ ...(record as object), updatedAt: undefined }));
  return { progress: sorted(read.progress), history: sorted(read.history), alltag: sorted(everyday) };
}

async function stores(page: Page): Promise<Stores> {
  return sortedStores((await page.evaluate(readStores, ['progress', 'history', 'alltag'])) as Stores);
}

function backupFolder(): string {
  return join(desk.home, '.config/tastora/Sicherungen');
}

function backups(): string[] {
  return readdirSync(backupFolder()).sort();
}

/** Removes every IndexedDB folder the engine keeps under the home, as its own loss of the store does. */
function loseTheStore(): number {
  let removed = 0;
  const walk = (folder: string) => {
    for (const name of readdirSync(folder)) {
      const path = join(folder, name);
      if (!statSync(path).isDirectory()) continue;
      if (name === 'IndexedDB') {
        rmSync(path, { recursive: true, force: true });
        removed += 1;
      } else {
        walk(path);
      }
    }
  };
  walk(join(desk.home, '.local/share'));
  return removed;
}

/** Types the exercise shown after `previous` (the page shows the next one shortly after a run). */
async function practiseOneRun(
  page: Page,
  session: Parameters<typeof typeText>[0],
  runs: number,
  previous = '',
): Promise<string> {
  await waitForExercise(page);
  const text = await waitFor('neue Übung', async () => {
    const shown = await exerciseText(page);
    return shown !== previous && shown;
  });
  await typeText(session, text);
  await waitFor(`Lauf ${runs} gespeichert`, async () => (await stores(page)).history.length === runs);
  return text;
}

/** The restore offer's question, once the page shows it instead of the first exercise. */
async function offer(page: Page): Promise<string> {
  await page.waitForSelector('#sicherungFrage', { timeout: 20_000 });
  return (await page.textContent('#sicherungFrage')) ?? '';
}

describe('backups kept by the program', () => {
  it('bring the practice back after the engine lost its store, and stay when the learner begins afresh', async () => {
    desk.home = makeHome();
    let run = await start();
    let app = await attach(run);
    desk.attached.push(app);
    await app.page.evaluate(writeStores, { alltag: [EVERYDAY] });
    const first = await practiseOneRun(app.page, app.session, 1);
    await practiseOneRun(app.page, app.session, 2, first);
    const before = await stores(app.page);
    const lesson = await app.page.inputValue('#lesson');
    expect(before.alltag).toHaveLength(1);

    // Closing the window without consent quits normally: the page hands over a last backup first.
    const [window] = desk.display
      .windows()
      .filter((w) => w.pid === run.child.pid && w.title === 'Tastora' && w.viewable);
    desk.display.close(window.id);
    expect(await run.exited).toBe(0);
    const atQuit = backups().filter((name) => name.endsWith('-beenden.json'));
    expect(atQuit, backups().join(', ')).toHaveLength(1);
    const atQuitFile = JSON.parse(readFileSync(join(backupFolder(), atQuit[0]), 'utf8')) as Stores;
    expect(atQuitFile.history).toHaveLength(2);

    expect(loseTheStore()).toBeGreaterThan(0);
    run = await start();
    app = await attach(run, { exercise: false });
    desk.attached.push(app);
    expect(await offer(app.page)).toMatch(
      /^Deine Übungsdaten fehlen\. Die Sicherung vom \d\d\.\d\d\.\d{4}, \d\d:\d\d \(2 Läufe\) wiederherstellen\?$/,
    );
    await app.page.click('#sicherungWiederherstellen');
    // The restore reloads the page, which then shows its exercise with the data back.
    await waitFor('wiederhergestellt', async () => (await stores(app.page).catch(() => null))?.history.length === 2);
    await waitForExercise(app.page);
    // Exactly what the page handed over at the quit; the runs are the ones typed (the everyday
    // statistics were saved once more, with a new time, when the window went away).
    const restored = await stores(app.page);
    expect(restored).toEqual(sortedStores(atQuitFile));
    expect(restored.history).toEqual(before.history);
    expect(restored.progress).toEqual(before.progress);
    expect(await app.page.inputValue('#lesson')).toBe(lesson);

    const kept = backups();
    await app.detach();
    desk.attached.length = 0;
    expect(await run.stop()).toBe(0);
    expect(loseTheStore()).toBeGreaterThan(0);
    run = await start();
    app = await attach(run, { exercise: false });
    desk.attached.push(app);
    await offer(app.page);
    await app.page.click('#sicherungNeu');
    await waitForExercise(app.page);
    expect((await stores(app.page)).history).toEqual([]);
    expect(backups()).toEqual(expect.arrayContaining(kept));
  });
});
