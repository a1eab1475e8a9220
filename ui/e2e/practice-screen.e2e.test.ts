// The practice screen as a learner meets it: a pass that survives a control change, the focus that
// comes back with a click, lines that break between words, and a practice area that fits the window.
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import {
  cursorIndex,
  exerciseText,
  openTrainer,
  pressChar,
  startHarness,
  textOf,
  typeExercise,
  type Harness,
  type Trainer,
} from './harness';

const PASSED = 'Bestanden! Weiter zur nächsten Lektion.';
const START = 'Los geht’s: einfach tippen';
const NOTICE = 'Zum Weitertippen hier klicken';
const CLOCK_START = Date.UTC(2025, 2, 3, 9, 0, 0);
const STEP_MS = 150;
/** Tests that type a whole exercise key by key: on a loaded machine they take longer than the default. */
const WHOLE_RUN_TIMEOUT = 120_000;

let harness: Harness;
let trainer: Trainer | null = null;

beforeAll(async () => {
  harness = await startHarness();
});
afterAll(async () => {
  await harness?.close();
});
afterEach(async () => {
  await trainer?.context.close();
  trainer = null;
});

async function openPaused(): Promise<Page> {
  trainer = await openTrainer(harness, { clockAt: CLOCK_START });
  await trainer.page.clock.pauseAt(CLOCK_START + 60_000);
  return trainer.page;
}

async function openLive(): Promise<Page> {
  trainer = await openTrainer(harness);
  return trainer.page;
}

function storedLesson(page: Page): Promise<number> {
  return page.evaluate(() => JSON.parse(localStorage.getItem('tq.settings') ?? '{}').lessonIndex as number);
}

function activeId(page: Page): Promise<string | undefined> {
  return page.evaluate(() => document.activeElement?.id);
}

/** What the exercise text shows over itself: the notice's text, or "" when none is drawn. */
function noticeShown(page: Page): Promise<string> {
  return page.evaluate(() => {
    const text = document.getElementById('text')!;
    const content = getComputedStyle(text, '::after').content;
    return content === 'none' || content === 'normal' ? '' : (text.dataset.notice ?? '');
  });
}

describe('a passed lesson', () => {
  const controlChanges: { name: string; change: (page: Page) => Promise<unknown> }[] = [
    { name: 'the input mode', change: (page) => page.selectOption('#mode', 'system') },
    { name: 'the stop-on-error box', change: (page) => page.click('#stop') },
  ];

  it.each(controlChanges)(
    'is kept when $name changes before the next exercise',
    async ({ change }) => {
      const page = await openPaused();
      await typeExercise(page, { stepMs: STEP_MS });
      expect(await textOf(page, 'result')).toBe(PASSED);
      // Shown as soon as the run is judged, not only with the next exercise 1500 ms later.
      expect(await page.inputValue('#lesson')).toBe('1');

      await change(page);
      await page.waitForFunction((start) => document.getElementById('result')!.textContent === start, START);
      expect(await page.inputValue('#lesson')).toBe('1');
      await page.waitForFunction(() => JSON.parse(localStorage.getItem('tq.settings') ?? '{}').lessonIndex === 1);
      // The run's own timer, when it fires, starts the same lesson again.
      await page.clock.runFor(1500);
      expect(await page.inputValue('#lesson')).toBe('1');
      expect(await storedLesson(page)).toBe(1);
    },
    WHOLE_RUN_TIMEOUT,
  );
});

describe('the focus of the exercise text', () => {
  const clickTargets = [
    { name: 'the text', selector: '#text' },
    { name: 'the hint line', selector: '#hint' },
    { name: 'the result line', selector: '#result' },
    { name: 'a key of the on-screen keyboard', selector: '#kbd [data-code="KeyF"]' },
  ];

  it('shows the notice while the keys go elsewhere, and a ring while they reach the text', async () => {
    const page = await openLive();
    expect(await activeId(page)).toBe('text');
    expect(await noticeShown(page)).toBe('');
    const ring = await page.evaluate(() => getComputedStyle(document.getElementById('text')!).boxShadow);
    expect(ring).toContain('rgb(251, 191, 36)');

    await page.click('#fortschrittTitel');
    expect(await activeId(page)).not.toBe('text');
    expect(await noticeShown(page)).toBe(NOTICE);
    // Typing into nothing: the text does not move on.
    const text = await exerciseText(page);
    await pressChar(page, text[0]);
    expect(await cursorIndex(page)).toBe(0);
  });

  it.each(clickTargets)('comes back with a click on $name', async ({ selector }) => {
    const page = await openLive();
    const text = await exerciseText(page);
    await page.click('#fortschrittTitel');
    expect(await noticeShown(page)).toBe(NOTICE);

    await page.click(selector);
    expect(await activeId(page)).toBe('text');
    expect(await noticeShown(page)).toBe('');
    await pressChar(page, text[0]);
    expect(await cursorIndex(page)).toBe(1);
  });
});

/** Characters before which the exercise text starts a new line, as "index:character before it". */
function lineBreaks(page: Page): Promise<string[]> {
  return page.evaluate(() => {
    const chars = Array.from(document.getElementById('text')!.children) as HTMLElement[];
    const breaks: string[] = [];
    for (let i = 1; i < chars.length; i++) {
      if (chars[i].offsetTop > chars[i - 1].offsetTop) breaks.push(`${i}:${chars[i - 1].textContent}`);
    }
    return breaks;
  });
}

describe('the exercise text', () => {
  it.each([1100, 700, 420])('breaks lines only after a blank at %i px', async (width) => {
    const page = await openLive();
    await page.setViewportSize({ width, height: 860 });
    // Several exercises, so that a line end inside a word would show up at least once.
    for (let round = 0; round < 4; round++) {
      const breaks = await lineBreaks(page);
      expect(breaks.length).toBeGreaterThan(0);
      expect(breaks.filter((b) => !b.endsWith(': '))).toEqual([]);
      await page.click('#restart');
    }
  });
});

/** The parts that must be on screen while typing, with what sticks out of the window. */
function offScreen(page: Page): Promise<string[]> {
  return page.evaluate(() => {
    const out: string[] = [];
    for (const id of ['text', 'hint', 'result', 'kbd']) {
      const r = document.getElementById(id)!.getBoundingClientRect();
      if (r.height === 0) out.push(`${id} leer`);
      if (r.top < 0 || r.bottom > innerHeight || r.left < 0 || r.right > innerWidth) {
        out.push(`${id} ${Math.round(r.top)}–${Math.round(r.bottom)} / ${innerHeight}`);
      }
    }
    return out;
  });
}

describe('the practice area', () => {
  it.each([
    { width: 1100, height: 860 },
    { width: 1280, height: 720 },
  ])(
    'is on screen as a whole while typing at $width × $height',
    async ({ width, height }) => {
      const page = await openLive();
      await page.setViewportSize({ width, height });
      // A finished run first, so that its report stands on the page while the next one is typed.
      await typeExercise(page);
      await page.waitForFunction((start) => document.getElementById('result')!.textContent === start, START, {
        timeout: 5000,
      });
      await page.evaluate(() => window.scrollTo(0, 0));
      const text = await exerciseText(page);
      await pressChar(page, text[0]);
      await pressChar(page, text[1]);
      await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
      expect(await offScreen(page)).toEqual([]);
    },
    WHOLE_RUN_TIMEOUT,
  );
});
