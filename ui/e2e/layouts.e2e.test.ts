import { readFile } from 'node:fs/promises';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { fullPlan, isExtraLesson, keyForChar, layoutById } from '../src/core';
import { exerciseText, pressKey, ROOT, textOf, waitForExercise } from './harness';
import type { KeyPress } from './keys';
import { useHarness } from './use-harness';

const PASSED = 'Bestanden! Weiter zur nächsten Lektion.';
const CLOCK_START = Date.UTC(2025, 2, 3, 9, 0, 0);
const STEP_MS = 150;
const QWERTZ = layoutById('qwertz-de');

const harness = useHarness();

/** A page whose stored settings choose the layout (and lesson), on a paused clock for steady tempo. */
async function openWith(settings: Record<string, unknown>): Promise<Page> {
  const record = JSON.stringify({ mode: 'physical', language: 'de', stopOnError: true, lessonIndex: 0, ...settings });
  const trainer = await harness.openTrainer({
    clockAt: CLOCK_START,
    initScript: `if (!localStorage.getItem('tq.settings')) localStorage.setItem('tq.settings', ${JSON.stringify(record)});`,
  });
  await trainer.page.clock.pauseAt(CLOCK_START + 60_000);
  return trainer.page;
}

/**
 * The press a QWERTZ system sends for a character of the Neo layout: the key position of the
 * character on Neo, with what QWERTZ prints on that key as `key`, and Caps Lock held for Mod3.
 */
function neoOnQwertz(char: string): KeyPress {
  const location = keyForChar(char, layoutById('neo2-de'));
  if (!location || location.level === 'mod4' || location.level === 'altgr') throw new Error(`nicht tippbar: ${char}`);
  const qwertzKey = QWERTZ.keys.find((k) => k.code === location.code);
  const shift = location.level === 'shift';
  const key = (shift ? qwertzKey?.shift : qwertzKey?.normal) ?? 'Unidentified';
  return { code: location.code, key, shift, mod3: location.level === 'mod3' };
}

async function typeOnQwertz(page: Page, text: string): Promise<void> {
  for (const char of text) {
    await page.clock.runFor(STEP_MS);
    await pressKey(page, neoOnQwertz(char));
  }
}

function lessonIndex(layoutId: string, kind: string): number {
  return fullPlan(layoutById(layoutId), 'de').findIndex((l) => isExtraLesson(l) && l.kind === kind);
}

async function keyFace(page: Page, code: string): Promise<string> {
  return page.evaluate((c) => document.querySelector(`#kbd [data-code="${c}"] .key-char`)?.textContent ?? '', code);
}

function chooseLayoutFile(page: Page, name: string, content: string): Promise<void> {
  return page.setInputFiles('#layoutLoad', { name, mimeType: 'application/json', buffer: Buffer.from(content) });
}

async function storedSettings(page: Page): Promise<Record<string, unknown>> {
  return JSON.parse((await page.evaluate(() => localStorage.getItem('tq.settings'))) ?? '{}');
}

describe('Neo 2 in physical mode on a QWERTZ system', () => {
  it('passes the first lesson, its home row typed on the QWERTZ keys', async () => {
    const page = await openWith({ layoutId: 'neo2-de' });
    expect(await page.inputValue('#layout')).toBe('neo2-de');
    expect(await textOf(page, 'new')).toBe('u i a e o s n r t d y');
    // KeyD is Neo's "a": its key shows it, and a QWERTZ "d" types it.
    expect(await keyFace(page, 'KeyD')).toBe('a');
    await typeOnQwertz(page, await exerciseText(page));
    expect(await textOf(page, 'result')).toBe(PASSED);
  });

  it('types the third layer with Caps Lock held, lights Mod3 and shows the layer', async () => {
    const page = await openWith({ layoutId: 'neo2-de', lessonIndex: lessonIndex('neo2-de', 'symbols') });
    const text = await exerciseText(page);
    const third = Array.from(text).findIndex((c) => keyForChar(c, layoutById('neo2-de'))?.level === 'mod3');
    expect(third).toBeGreaterThanOrEqual(0);
    await typeOnQwertz(page, text.slice(0, third));
    // The next character is on the third layer: the keys show that layer, KeyQ its "…".
    expect(await page.getAttribute('#kbd', 'data-layer')).toBe('mod3');
    expect(await keyFace(page, 'KeyQ')).toBe('…');
    const lit = await page.evaluate(() =>
      Array.from(document.querySelectorAll('#kbd .modkey.next'), (el) => el.textContent),
    );
    expect(lit).toEqual(['M3']);
    expect(await textOf(page, 'hint')).toMatch(/Mod3 (links \(Feststelltaste\)|rechts \(Taste neben Enter\)) halten/);
    await typeOnQwertz(page, text.slice(third));
    expect(await textOf(page, 'result')).toBe(PASSED);
  });
});

describe('Swiss German', () => {
  it('never shows ß with the German practice language, in any lesson', async () => {
    const page = await openWith({ layoutId: 'qwertz-ch' });
    const lessons = await page.evaluate(() =>
      Array.from(document.querySelectorAll<HTMLOptionElement>('#lesson option'), (o) => o.value),
    );
    expect(lessons.length).toBeGreaterThan(5);
    const texts: string[] = [];
    for (const value of lessons) {
      await page.selectOption('#lesson', value);
      texts.push(await exerciseText(page));
    }
    expect(texts.join(' ')).not.toMatch(/[ßẞ]/);
    // The sentences of the last lesson write "ss" instead.
    expect(texts.join(' ')).toMatch(/ss/);
  });
});

describe('a layout of one own', () => {
  const neoFile = async () =>
    JSON.parse(await readFile(join(ROOT, 'docs/layouts/tastora-layout-neo2-de.json'), 'utf8'));

  it('saves the chosen layout as the documented example file', async () => {
    const page = await openWith({ layoutId: 'neo2-de' });
    const [download] = await Promise.all([page.waitForEvent('download'), page.click('#layoutSave')]);
    expect(download.suggestedFilename()).toBe('tastora-layout-neo2-de.json');
    expect(JSON.parse(await readFile(await download.path(), 'utf8'))).toEqual(await neoFile());
  });

  it('rejects a bad file with its message and changes nothing', async () => {
    const page = await openWith({ layoutId: 'qwerty-us' });
    const before = await storedSettings(page);
    const bad = await neoFile();
    bad.keys[5].finger = 'L6';
    await chooseLayoutFile(page, 'kaputt.json', JSON.stringify(bad));
    await page.waitForFunction(() => document.getElementById('layoutStatus')?.textContent !== '');
    expect(await textOf(page, 'layoutStatus')).toBe(
      '„kaputt.json“ wurde nicht geladen. Taste 6 („Digit5“): ungültiger Finger „L6“; erlaubt sind L5, L4, L3, L2, L1, R1, R2, R3, R4, R5.',
    );
    expect(await storedSettings(page)).toEqual(before);
    expect(await page.inputValue('#layout')).toBe('qwerty-us');
    expect(await page.$$eval('#layout optgroup', (groups) => groups.length)).toBe(0);
  });

  it('is practised, survives a reload and an export and import of the data', async () => {
    const page = await openWith({ layoutId: 'qwertz-de' });
    const file = { ...(await neoFile()), name: 'Mein Neo' };
    await chooseLayoutFile(page, 'mein-neo.json', JSON.stringify(file));
    await page.waitForFunction(() => document.getElementById('layoutStatus')?.textContent !== '');
    expect(await textOf(page, 'layoutStatus')).toBe('„Mein Neo“ ist geladen und gewählt.');
    await waitForExercise(page);
    expect(await page.inputValue('#layout')).toBe('eigen-mein-neo');
    expect(await textOf(page, 'new')).toBe('u i a e o s n r t d y');
    await typeOnQwertz(page, await exerciseText(page));
    expect(await textOf(page, 'result')).toBe(PASSED);

    await page.reload();
    await waitForExercise(page);
    expect(await page.inputValue('#layout')).toBe('eigen-mein-neo');
    expect(await page.isHidden('#layoutRemove')).toBe(false);
    // The cards' handlers follow the first frame; this page's clock (frames included) runs only when told.
    await expect
      .poll(async () => {
        await page.clock.runFor(50);
        return page.evaluate(() => document.getElementById('verwechslungen')!.childElementCount > 0);
      })
      .toBe(true);

    const [download] = await Promise.all([page.waitForEvent('download'), page.click('#export')]);
    const exported = await readFile(await download.path(), 'utf8');
    page.on('dialog', (dialog) => void dialog.accept());
    await page.click('#layoutRemove');
    await waitForExercise(page);
    expect(await page.inputValue('#layout')).toBe('qwertz-de');
    expect(await page.$$eval('#layout optgroup', (groups) => groups.length)).toBe(0);

    await Promise.all([
      page.waitForEvent('load'),
      page.setInputFiles('#import', {
        name: 'export.json',
        mimeType: 'application/json',
        buffer: Buffer.from(exported),
      }),
    ]);
    await expect
      .poll(async () => {
        await page.clock.runFor(50);
        return page.evaluate(() => document.activeElement?.id === 'text');
      })
      .toBe(true);
    expect(await page.inputValue('#layout')).toBe('eigen-mein-neo');
    // The passed first lesson came back with the history: the plan goes on at the second.
    expect(await page.inputValue('#lesson')).toBe('1');
  });
});
