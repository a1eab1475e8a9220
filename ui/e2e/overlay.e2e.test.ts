import { describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { useHarness } from './use-harness';

// The hint window's page on its own, at the window's size, with the program's bridge replaced by a
// stand-in that delivers "hint" events the way the program's adapter does ({ payload }).
const BRIDGE = `
  (() => {
    const handlers = [];
    window.__TASTORA__ = { listen(name, handler) { if (name === 'hint') handlers.push(handler); return () => {}; } };
    window.sendHint = (text) => handlers.forEach((handler) => handler({ payload: text }));
  })();
`;
const CLOCK_START = Date.UTC(2025, 2, 3, 9, 0, 0);
const LONG = 'Achte auf das ä, das ö, das ü und das ß in jedem einzelnen Wort';

const harness = useHarness();

async function openOverlay(reducedMotion: 'reduce' | 'no-preference' = 'no-preference'): Promise<Page> {
  const context = await harness.newContext({ viewport: { width: 150, height: 30 }, reducedMotion });
  await context.clock.install({ time: CLOCK_START });
  await context.addInitScript(BRIDGE);
  const page = await context.newPage();
  await page.goto(`${harness.url}overlay.html`);
  await page.clock.pauseAt(CLOCK_START + 10_000);
  return page;
}

/** Sends a hint and reads, in the same task, the pill's classes and its opacity at that moment. */
function sendHint(page: Page, text: string): Promise<{ classes: string; opacity: number }> {
  return page.evaluate((t) => {
    (window as unknown as { sendHint(text: string): void }).sendHint(t);
    const pill = document.getElementById('hinweis')!;
    return { classes: pill.className, opacity: Number(getComputedStyle(pill).opacity) };
  }, text);
}

const classes = (page: Page) => page.evaluate(() => document.getElementById('hinweis')!.className);

describe('the hint window page', () => {
  it('shows each hint, restarts the fade-in, and fades out 2700 ms after the latest hint', async () => {
    const page = await openOverlay();
    expect(await page.title()).toBe('Tastora Hinweis');
    expect(await page.evaluate(() => document.documentElement.lang)).toBe('de');
    const pill = await page.evaluate(() => {
      const el = document.getElementById('hinweis')!;
      return {
        role: el.getAttribute('role'),
        live: el.getAttribute('aria-live'),
        opacity: getComputedStyle(el).opacity,
      };
    });
    expect(pill).toEqual({ role: 'status', live: 'polite', opacity: '0' });

    expect(await sendHint(page, 'Tastora')).toEqual({ classes: 'hinweis da', opacity: 0 });
    // Fully faded in by the time the next hint comes.
    await page.waitForFunction(() => getComputedStyle(document.getElementById('hinweis')!).opacity === '1');
    await page.clock.runFor(1000);

    // The second hint starts the fade-in again from nothing, with its own text.
    expect(await sendHint(page, 'Achte auf das ö')).toEqual({ classes: 'hinweis da', opacity: 0 });
    expect(await page.textContent('#hinweis')).toBe('Achte auf das ö');

    await page.clock.runFor(1700); // the first hint's fade-out time has passed: cancelled
    expect(await classes(page)).toBe('hinweis da');
    await page.clock.runFor(999);
    expect(await classes(page)).toBe('hinweis da');
    await page.clock.runFor(1);
    expect(await classes(page)).toBe('hinweis weg');
    expect(await page.evaluate(() => getComputedStyle(document.getElementById('hinweis')!).transitionDuration)).toBe(
      '0.4s',
    );
  });

  it.each([
    { name: 'a short text keeps its own width', text: 'Tastora', cut: false },
    { name: 'a text wider than the window ends in an ellipsis', text: LONG, cut: true },
  ])('$name', async ({ text, cut }) => {
    const page = await openOverlay();
    await sendHint(page, text);
    await page.evaluate(() => document.fonts.ready);
    const box = await page.evaluate(() => {
      const pill = document.getElementById('hinweis')!;
      const holder = pill.firstChild as HTMLElement; // the box the text sits in
      const style = getComputedStyle(holder);
      const p = pill.getBoundingClientRect();
      const h = holder.getBoundingClientRect();
      return {
        left: p.left,
        right: p.right,
        overflowing: holder.scrollWidth > holder.clientWidth,
        clipsWithEllipsis:
          style.overflowX === 'hidden' && style.textOverflow === 'ellipsis' && style.whiteSpace === 'nowrap',
        holderInsidePill: h.left >= p.left && h.right <= p.right,
        interLoaded: Array.from(document.fonts).some(
          (f) => f.family.replace(/"/g, '') === 'Inter' && f.status === 'loaded',
        ),
      };
    });
    expect(box.interLoaded).toBe(true);
    expect(box.left).toBe(2);
    expect(box.overflowing).toBe(cut);
    expect(box.holderInsidePill).toBe(true);
    if (cut) {
      // 2 px free on both sides of the window, whatever padding and border the pill has.
      expect(box.right).toBe(148);
      expect(box.clipsWithEllipsis).toBe(true);
    } else {
      expect(box.right).toBeLessThan(148);
    }
  });

  it('fades without transitions or shift when reduced motion is preferred', async () => {
    const page = await openOverlay('reduce');
    expect(await sendHint(page, 'Tastora')).toEqual({ classes: 'hinweis da', opacity: 1 });
    const style = await page.evaluate(() => {
      const s = getComputedStyle(document.getElementById('hinweis')!);
      return { duration: s.transitionDuration, transform: s.transform };
    });
    expect(style).toEqual({ duration: '0s', transform: 'none' });
  });
});
