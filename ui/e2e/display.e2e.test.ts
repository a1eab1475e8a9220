import { readFile } from 'node:fs/promises';
import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { exerciseText, pressChar, typeExercise, waitForExercise, wrongCharFor } from './harness';
import { useHarness } from './use-harness';

// The "Darstellung" card as a learner uses it: each choice shows at once, and a reload or an
// export and import into a wiped page brings back the same look.

const harness = useHarness();

/** What the learner sees of the choices: the root's look and the exercise text's computed style. */
function look(page: Page) {
  return page.evaluate(() => {
    const root = document.documentElement;
    const text = getComputedStyle(document.getElementById('text')!);
    const key = document.querySelector<HTMLElement>('.key[data-code="KeyA"]')!;
    return {
      theme: root.dataset.theme,
      palette: root.dataset.palette,
      gentle: root.dataset.gentle,
      background: getComputedStyle(document.body).backgroundColor,
      fontSize: text.fontSize,
      lineHeight: text.lineHeight,
      font: text.fontFamily.split(',')[0],
      littleFinger: getComputedStyle(key).backgroundColor,
      wpmShown: getComputedStyle(document.querySelector('.stat-wpm')!).display !== 'none',
    };
  });
}

/** The controls' values, as the card shows them. */
function controls(page: Page) {
  return page.evaluate(() => {
    const value = (id: string) => (document.getElementById(id) as HTMLInputElement).value;
    const checked = (id: string) => (document.getElementById(id) as HTMLInputElement).checked;
    return {
      selects: ['theme', 'palette', 'textSize', 'textFont', 'lineHeight', 'soundVolume'].map(value),
      checks: ['soundError', 'soundKey', 'soundPass', 'gentle'].map(checked),
    };
  });
}

const CHOSEN = {
  selects: ['light', 'cvd', '3.2', 'dyslexic', '2.2', '80'],
  checks: [true, false, true, true],
};
const CHOSEN_LOOK = {
  theme: 'light',
  palette: 'cvd',
  gentle: 'on',
  background: 'rgb(238, 241, 245)',
  fontSize: '51.2px',
  lineHeight: '112.64px',
  font: 'OpenDyslexic',
  // The little finger's colour of the colour-blind-safe palette.
  littleFinger: 'rgb(255, 216, 77)',
  wpmShown: false,
};

const DARK_BACKGROUND = 'rgb(18, 23, 34)';

describe('display settings', () => {
  it('apply at once, and survive a reload and an export and import into a wiped page', async () => {
    const { page } = await harness.openTrainer();
    const before = await look(page);
    expect(before).toMatchObject({ theme: 'dark', palette: 'standard', gentle: 'off', fontSize: '28.8px' });
    expect(before.font).toBe('"JetBrains Mono"');

    await page.click('#darstellung summary');
    await page.selectOption('#theme', 'light');
    expect((await look(page)).background).toBe(CHOSEN_LOOK.background);
    await page.selectOption('#palette', 'cvd');
    await page.selectOption('#textSize', '3.2');
    await page.selectOption('#textFont', 'dyslexic');
    await page.selectOption('#lineHeight', '2.2');
    await page.check('#soundError');
    await page.check('#soundPass');
    await page.check('#gentle');
    await page.fill('#soundVolume', '80');
    expect(await look(page)).toEqual(CHOSEN_LOOK);
    expect(await controls(page)).toEqual(CHOSEN);
    // The font's file is shipped and loads, rather than a fallback standing in under its name.
    await page.evaluate(() => document.fonts.ready);
    expect(await page.evaluate(() => document.fonts.check('16px OpenDyslexic', 'ä'))).toBe(true);
    expect(
      await page.evaluate(async () => (await document.fonts.load("16px 'Atkinson Hyperlegible Mono'", 'ß')).length),
    ).toBe(1);

    await page.reload();
    await waitForExercise(page);
    expect(await look(page)).toEqual(CHOSEN_LOOK);
    expect(await controls(page)).toEqual(CHOSEN);

    const [download] = await Promise.all([page.waitForEvent('download'), page.click('#export')]);
    const content = await readFile(await download.path(), 'utf8');
    page.on('dialog', (dialog) => void dialog.accept());
    await Promise.all([page.waitForEvent('load'), page.click('#wipe')]);
    await waitForExercise(page);
    expect((await look(page)).theme).toBe('dark');
    await Promise.all([
      page.waitForEvent('load'),
      page.setInputFiles('#import', { name: 'e.json', mimeType: 'application/json', buffer: Buffer.from(content) }),
    ]);
    await waitForExercise(page);
    expect(await look(page)).toEqual(CHOSEN_LOOK);
    expect(await controls(page)).toEqual(CHOSEN);
  }, 120_000);

  // A word split over two lines is hard to read, most of all for whom the large sizes are meant.
  it('keeps a twelve-letter word on one line at the largest size in the widest font at 420 px', async () => {
    const { page } = await harness.openTrainer({ context: { viewport: { width: 420, height: 860 } } });
    await page.click('#darstellung summary');
    await page.selectOption('#textSize', '3.2');
    await page.selectOption('#textFont', 'dyslexic');
    await page.evaluate(() => document.fonts.ready);
    const fit = await page.evaluate(() => {
      const text = document.getElementById('text')!;
      const style = getComputedStyle(text);
      const word = text.appendChild(document.createElement('span'));
      word.textContent = 'Schreibtisch';
      word.style.whiteSpace = 'nowrap';
      const width = word.getBoundingClientRect().width;
      word.remove();
      const line = text.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight);
      return { fits: width <= line, fontSize: parseFloat(style.fontSize) };
    });
    expect(fit.fits).toBe(true);
    // Still larger than the default size.
    expect(fit.fontSize).toBeGreaterThan(28.8);
  });

  it('"System" follows the system\'s scheme while the page is open', async () => {
    const { page } = await harness.openTrainer({ context: { colorScheme: 'light' } });
    await page.click('#darstellung summary');
    await page.selectOption('#theme', 'system');
    expect((await look(page)).theme).toBe('light');
    // The engine reports a changed media query at its next rendering step, after the emulation's
    // answer; the page has followed once the root carries the other theme.
    for (const scheme of ['dark', 'light'] as const) {
      await page.emulateMedia({ colorScheme: scheme });
      await page.waitForFunction((theme) => document.documentElement.dataset.theme === theme, scheme);
      expect((await look(page)).background).toBe(scheme === 'dark' ? DARK_BACKGROUND : CHOSEN_LOOK.background);
    }
  });
});

// Every oscillator the page starts, with its pitch: the audio graph as the page builds it.
const RECORD_SOUNDS = `(() => {
  window.__tones = [];
  const start = OscillatorNode.prototype.start;
  OscillatorNode.prototype.start = function (...args) {
    window.__tones.push(this.frequency.value);
    return start.apply(this, args);
  };
})();`;

const tones = (page: Page) => page.evaluate(() => (window as unknown as { __tones: number[] }).__tones);

describe('sounds', () => {
  it('schedule exactly one error sound for a wrong key, nothing while switched off', async () => {
    const { page } = await harness.openTrainer({ initScript: RECORD_SOUNDS });
    await page.focus('#text');
    const text = await exerciseText(page);
    await pressChar(page, wrongCharFor(text[0]));
    expect(await tones(page)).toEqual([]);

    await page.click('#darstellung summary');
    await page.check('#soundError');
    await page.focus('#text');
    await pressChar(page, wrongCharFor(text[0]));
    // The error buzz alone: the key sound is off, and the stop on the error moves nothing on.
    expect(await tones(page)).toEqual([196]);
    await pressChar(page, text[0]);
    expect(await tones(page)).toEqual([196]);
  });
});

describe('gentle mode', () => {
  it('marks no character wrong before the run ends, then every miss', async () => {
    const { page } = await harness.openTrainer();
    await page.click('#darstellung summary');
    await page.check('#gentle');
    await page.click('#stop');
    await page.focus('#text');
    const text = await exerciseText(page);
    const wrong = (await page.evaluate(() => document.querySelectorAll('#text .err').length)) as number;
    expect(wrong).toBe(0);
    for (const char of text.slice(0, -1)) {
      await pressChar(page, wrongCharFor(char));
      expect(await page.evaluate(() => document.querySelectorAll('#text .err').length)).toBe(0);
    }
    await pressChar(page, wrongCharFor(text[text.length - 1]));
    await page.waitForSelector('#result.is-danger');
    expect(await page.evaluate(() => document.querySelectorAll('#text .err').length)).toBe(text.length);
    expect(await page.textContent('#result')).toMatch(/^Gut geübt!/);
  }, 120_000);

  it('still stops the cursor on a miss when the stop on errors is on', async () => {
    const { page } = await harness.openTrainer();
    await page.click('#darstellung summary');
    await page.check('#gentle');
    await page.focus('#text');
    const text = await exerciseText(page);
    await typeExercise(page, { count: 2 });
    await pressChar(page, wrongCharFor(text[2]));
    const state = await page.evaluate(() => {
      const chars = Array.from(document.querySelectorAll('#text > span'));
      return {
        cursor: chars.findIndex((c) => c.classList.contains('cur')),
        errors: document.querySelectorAll('#text .err').length,
      };
    });
    expect(state).toEqual({ cursor: 2, errors: 0 });
  });
});
