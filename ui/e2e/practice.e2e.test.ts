import { describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import {
  cursorIndex,
  exerciseText,
  pressChar,
  pressKey,
  textOf,
  typeChars,
  typeExercise,
  wrongCharFor,
  type Trainer,
} from './harness';
import { useHarness } from './use-harness';
import { readStores } from './in-page';

const PASSED = 'Bestanden! Weiter zur nächsten Lektion.';
const FAILED = 'Noch nicht bestanden. Ziel: mindestens 95 % Genauigkeit und Zieltempo.';
const START = 'Los geht’s: einfach tippen';
const CLOCK_START = Date.UTC(2025, 2, 3, 9, 0, 0);
const STEP_MS = 150;

const harness = useHarness();
let trainer: Trainer | null = null;

/** Opens the page on a fake clock that stands still, so intervals and the 1500 ms pause are exact. */
async function openPaused(): Promise<Page> {
  trainer = await harness.openTrainer({ clockAt: CLOCK_START });
  await trainer.page.clock.pauseAt(CLOCK_START + 60_000);
  return trainer.page;
}

async function openLive(): Promise<Page> {
  trainer = await harness.openTrainer();
  return trainer.page;
}

/** The history store as the page wrote it. */
async function history(page: Page): Promise<Record<string, unknown>[]> {
  return (await page.evaluate(readStores, ['history'])).history as Record<string, unknown>[];
}

/** Marks of one character element: "done err cur" in that order, as present. */
function marksAt(page: Page, index: number): Promise<string> {
  return page.evaluate((i) => {
    const el = document.getElementById('text')!.children[i];
    return ['done', 'err', 'cur'].filter((c) => el.classList.contains(c)).join(' ');
  }, index);
}

async function waitForText(page: Page, id: string, expected: string): Promise<void> {
  await page.waitForFunction(
    ([elementId, text]) => document.getElementById(elementId)?.textContent?.trim() === text,
    [id, expected] as const,
    { polling: 50 },
  );
}

describe('a whole exercise', () => {
  it('typed correctly passes, records the run, and the next exercise opens the next lesson', async () => {
    const page = await openPaused();
    expect(await textOf(page, 'result')).toBe(START);
    expect(await page.inputValue('#lesson')).toBe('0');

    const text = await typeExercise(page, { stepMs: STEP_MS });
    expect(await textOf(page, 'result')).toBe(PASSED);
    expect(await page.getAttribute('#result', 'class')).toContain('is-success');
    expect(await cursorIndex(page)).toBe(-1);

    // The first stroke has no interval; the others are exactly STEP_MS apart.
    const durationMs = (text.length - 1) * STEP_MS;
    await waitForText(page, 'weekCount', '1 Einheiten');
    expect(await textOf(page, 'bestWpm')).toBe(`${Math.round((text.length * 12000) / durationMs)} WPM`);
    expect(await textOf(page, 'practiceTime')).toBe(`${Math.round(durationMs / 1000)} s`);
    expect(await history(page)).toEqual([
      expect.objectContaining({
        chars: text.length,
        errors: 0,
        durationMs,
        accuracy: 1,
        layoutId: 'qwertz-de',
        lessonIndex: 1,
        at: expect.any(Number),
      }),
    ]);

    // Keys are ignored while the finished run waits for its successor.
    await pressChar(page, text[0]);
    expect(await exerciseText(page)).toBe(text);

    await page.clock.runFor(1400);
    expect(await exerciseText(page)).toBe(text);
    await page.clock.runFor(100);
    await waitForText(page, 'result', START);
    expect(await exerciseText(page)).not.toBe(text);
    expect(await page.inputValue('#lesson')).toBe('1');
    expect(await textOf(page, 'new')).toBe(
      await page.evaluate(() => {
        const option = (document.getElementById('lesson') as HTMLSelectElement).selectedOptions[0];
        return option.textContent!.replace(/^\d+: /, '');
      }),
    );
    // Tempos exist now: the practise list names characters.
    expect(await textOf(page, 'weak')).not.toBe('–');
  });

  it('typed with too many errors fails and stays in the lesson', async () => {
    const page = await openPaused();
    await page.click('#stop'); // stop-on-error off: wrong keys move on
    await page.waitForFunction(() => !(document.getElementById('stop') as HTMLInputElement).checked);
    await page.focus('#text');
    const text = await exerciseText(page);
    // Ten wrong keys in about 120: below 95 % accuracy.
    for (const char of text.slice(0, 10)) {
      await page.clock.runFor(STEP_MS);
      await pressChar(page, wrongCharFor(char));
    }
    await typeChars(page, text.slice(10), 'qwertz-de', STEP_MS);
    expect(await textOf(page, 'result')).toBe(FAILED);
    expect(await page.getAttribute('#result', 'class')).toContain('is-danger');
    await waitForText(page, 'weekCount', '1 Einheiten');
    expect(await history(page)).toEqual([expect.objectContaining({ errors: 10, lessonIndex: 0 })]);
    await page.clock.runFor(1500);
    await waitForText(page, 'result', START);
    expect(await page.inputValue('#lesson')).toBe('0');
  });
});

describe('single keys', () => {
  it('stop-on-error keeps the cursor on a wrong key; without it the cursor moves on', async () => {
    const page = await openLive();
    const text = await exerciseText(page);
    await pressChar(page, wrongCharFor(text[0]));
    expect(await cursorIndex(page)).toBe(0);
    expect(await marksAt(page, 0)).toBe('err cur');
    await pressChar(page, text[0]);
    expect(await marksAt(page, 0)).toBe('done err');
    expect(await cursorIndex(page)).toBe(1);
    expect(await textOf(page, 'acc')).toBe('50 %');

    await page.click('#stop');
    await page.waitForFunction(() => document.getElementById('text')!.children[0].classList.contains('cur'));
    const next = await exerciseText(page);
    await page.focus('#text');
    await pressChar(page, wrongCharFor(next[0]));
    expect(await marksAt(page, 0)).toBe('err');
    expect(await cursorIndex(page)).toBe(1);
  });

  it('Shift+Space, Backspace and Enter count as no input in physical mode', async () => {
    const page = await openLive();
    const text = await exerciseText(page);
    await pressChar(page, text[0]);
    const noInput = [
      { code: 'Space', key: ' ', shift: true },
      { code: 'Backspace', key: 'Backspace' },
      { code: 'Enter', key: 'Enter' },
    ];
    for (const key of noInput) await pressKey(page, key);
    expect(await cursorIndex(page)).toBe(1);
    expect(await marksAt(page, 0)).toBe('done');
    expect(await textOf(page, 'acc')).toBe('100 %');
    await pressChar(page, text[1]);
    expect(await cursorIndex(page)).toBe(2);
  });

  it('a dead key counts as no input in system mode, the delivered character does', async () => {
    const page = await openLive();
    await page.selectOption('#mode', 'system');
    await page.focus('#text');
    const text = await exerciseText(page);
    await pressKey(page, { code: 'Equal', key: 'Dead' });
    expect(await cursorIndex(page)).toBe(0);
    expect(await marksAt(page, 0)).toBe('cur');
    // In system mode the character counts, whatever key delivered it.
    await pressKey(page, { code: 'KeyQ', key: text[0] });
    expect(await marksAt(page, 0)).toBe('done');
    expect(await cursorIndex(page)).toBe(1);
  });
});

describe('layout switch', () => {
  it("loads the other layout's progress and redraws the keyboard", async () => {
    const page = await openPaused();
    await typeExercise(page, { stepMs: STEP_MS });
    await waitForText(page, 'weekCount', '1 Einheiten');
    await page.clock.runFor(1500);
    await waitForText(page, 'result', START);
    const weakDe = await textOf(page, 'weak');
    expect(weakDe).not.toBe('–');
    expect(await page.textContent('#kbd [data-code="KeyY"] .key-char')).toBe('z');
    expect(await page.locator('#kbd .key').count()).toBe(49);

    await page.selectOption('#layout', 'qwerty-us');
    await waitForText(page, 'weekCount', '0 Einheiten');
    expect(await page.textContent('#kbd [data-code="KeyY"] .key-char')).toBe('y');
    expect(await page.locator('#kbd .key').count()).toBe(48);
    expect(await page.textContent('#kbd .row[data-row="3"] .key .key-char')).toBe('z');
    expect(await textOf(page, 'weak')).toBe('–');
    expect(await textOf(page, 'bestWpm')).toBe('–');
    expect(await page.inputValue('#lesson')).toBe('0');
    expect(await page.evaluate(() => document.activeElement?.id)).toBe('text');
    // The US exercise is typed through the US layout.
    await typeExercise(page, { stepMs: STEP_MS, count: 5 });
    expect(await cursorIndex(page)).toBe(5);

    await page.selectOption('#layout', 'qwertz-de');
    await waitForText(page, 'weekCount', '1 Einheiten');
    expect(await textOf(page, 'weak')).toBe(weakDe);
    expect(await page.textContent('#kbd [data-code="KeyY"] .key-char')).toBe('z');
    // A layout change always starts at the first lesson.
    expect(await page.inputValue('#lesson')).toBe('0');
  });

  it('outside the desktop program leaves the everyday area empty and logs nothing', async () => {
    const page = await openLive();
    expect(await page.evaluate(() => document.getElementById('programmBereich')!.childElementCount)).toBe(0);
    expect(trainer!.console.filter((line) => /^(error|pageerror)/.test(line))).toEqual([]);
  });
});

// The practice screen as a learner meets it: a pass that survives a control change, the focus that
// comes back with a click, lines that break between words, and a practice area that fits the window.
const NOTICE = 'Zum Weitertippen hier klicken';
/** Tests that type a whole exercise key by key: on a loaded machine they take longer than the default. */
const WHOLE_RUN_TIMEOUT = 120_000;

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

describe('the exercise kept for the next start', () => {
  it('is on screen in the first frame after a reload and types through with the same statistics', async () => {
    const page = await openPaused();
    await typeExercise(page, { stepMs: STEP_MS });
    await waitForText(page, 'weekCount', '1 Einheiten');
    const kept = await page.evaluate(() => JSON.parse(localStorage.getItem('tq.naechsteUebung')!) as { text: string });
    const before = await page.evaluate(readStores, ['progress']);

    // Holding back the module loaded after the first exercise shows what the first frame has.
    let release = () => {};
    const held = new Promise<void>((done) => (release = done));
    await page.route(/later\.dom-[^/]*\.js$/, async (route) => {
      await held;
      await route.continue();
    });
    await page.reload();
    await page.waitForFunction(() => document.getElementById('text')!.childElementCount > 0, undefined, {
      polling: 'raf',
    });
    expect(await exerciseText(page)).toBe(kept.text);
    expect(await page.evaluate(() => document.getElementById('tastenKarte'))).toBeNull();
    release();
    // The views are drawn in a timer of their own; this page's clock runs only when told.
    await expect
      .poll(async () => {
        await page.clock.runFor(100);
        return page.evaluate(() => document.getElementById('tastenKarte') !== null);
      })
      .toBe(true);
    expect(await exerciseText(page)).toBe(kept.text);

    await typeExercise(page, { stepMs: STEP_MS });
    await waitForText(page, 'weekCount', '2 Einheiten');
    const after = await page.evaluate(readStores, ['progress']);
    type Stats = { keys: Record<string, { hits: number }> }[];
    const hits = (stores: Record<string, unknown>) =>
      Object.values((stores.progress as Stats)[0].keys).reduce((sum, key) => sum + key.hits, 0);
    // Both runs typed without a mistake: every character of both texts counted once.
    expect(hits(after) - hits(before)).toBe(kept.text.length);
  });
});
