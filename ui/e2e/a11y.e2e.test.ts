import AxeBuilder from '@axe-core/playwright';
import { DRILL_EXPORT, importFile } from './drill-fixture';
import type { CDPSession, Page } from 'playwright-core';
import { afterAll, describe, expect, it } from 'vitest';
import {
  exerciseText,
  pressChar,
  pressKey,
  textOf,
  typeExercise,
  wrongCharFor,
  type OpenOptions,
  type Trainer,
} from './harness';
import { useHarness } from './use-harness';
import { readStores } from './in-page';
import { FINGER_PALETTES } from '../src/app/display';

// What a learner without sight of the screen or without a mouse meets: axe-core's WCAG 2.1 A and
// AA rules over every page and state, the whole page by keyboard alone, and what a screen reader
// is told while a run goes on.

const WCAG = ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa'];
const WIDTHS = [1100, 420] as const;
const CLOCK_START = Date.UTC(2025, 2, 3, 9, 0, 0);

// The program's bridge, answering the everyday panel's commands, so its cards show as in the
// program: without consent the consent card, with it the settings and figures.
const bridge = (consent: boolean) => `(() => {
  let config = { consent: ${consent}, consentAt: ${consent ? "'2025-03-01T09:00:00.000Z'" : 'null'}, paused: false,
    hints: 'perMinute', excluded: ['keepass.exe'], autostart: false };
  window.__TASTORA__ = {
    invoke(command, args) {
      return Promise.resolve().then(() => {
        if (command === 'alltag_config' || command === 'alltag_reset') return { ...config };
        if (command === 'alltag_status') {
          return { platform: 'windows', consent: config.consent, paused: config.paused, lastApp: 'notepad.exe' };
        }
        if (command === 'alltag_set_config') return (config = { ...args.config });
        return null;
      });
    },
    listen() { return () => {}; },
  };
})();`;

const harness = useHarness();
let trainer: Trainer | null = null;
/** "moderate" and "minor" findings of every check, printed once at the end for the report. */
const lesser = new Set<string>();

afterAll(async () => {
  if (lesser.size) console.info(`axe, weniger schwer:\n${[...lesser].join('\n')}`);
});

async function open(options: OpenOptions = {}): Promise<Page> {
  trainer = await harness.openTrainer(options);
  return trainer.page;
}

/** The serious and critical findings as "rule: element" lines; the lesser ones go to `lesser`. */
async function axeFindings(page: Page, where: string): Promise<string[]> {
  const result = await new AxeBuilder({ page }).withTags(WCAG).analyze();
  const lines: string[] = [];
  for (const violation of result.violations) {
    for (const node of violation.nodes) {
      const line = `${violation.id}: ${node.target.join(' ')} (${node.failureSummary?.split('\n')[1]?.trim()})`;
      if (violation.impact === 'serious' || violation.impact === 'critical') lines.push(line);
      else lesser.add(`${where} ${violation.impact} ${line}`);
    }
  }
  return lines;
}

// Two seconds short of the 12-minute goal on the day the page is opened.
// A millisecond short of the 12-minute goal, so that any gap between two keys of the run reaches it:
// the practice time a run collects is the sum of its key gaps, which depends on how fast the test
// types, and two seconds' worth were not always collected. The banner comes at the run's end.
const NEAR_GOAL = `(() => {
  const now = new Date();
  const two = (n) => String(n).padStart(2, '0');
  const today = now.getFullYear() + '-' + two(now.getMonth() + 1) + '-' + two(now.getDate());
  localStorage.setItem('tq.daily', JSON.stringify({ days: { [today]: 12 * 60000 - 1 }, doneOn: null }));
})();`;

/** Shows the break and the done banner as the daily goal shows them, with a text in each. */
function showBanners(page: Page): Promise<void> {
  return page.evaluate(() => {
    document.getElementById('pause')!.hidden = false;
    document.getElementById('geschafft')!.hidden = false;
    document.getElementById('geschafftText')!.textContent = 'Du hast heute 12 Minuten geübt.';
  });
}

describe('axe-core finds nothing serious or critical', () => {
  it.each(WIDTHS)(
    'on the trainer page through a run, with banners and data status, at %i px',
    async (width) => {
      // axe-core waits on the page's own timers, so the clock runs; the run is the one that reaches
      // the daily goal, after which the verdict and the done banner stay up.
      const page = await open({ context: { viewport: { width, height: 900 } }, initScript: NEAR_GOAL });
      const findings: Record<string, string[]> = { start: await axeFindings(page, `${width} start`) };

      // Without stop-on-error a miss moves on: right keys, then misses to the end, which leaves done
      // and wrong characters, the finger colour at the cursor, and a failed run's danger banner.
      await page.click('#stop');
      await page.focus('#text');
      const text = await exerciseText(page);
      await typeExercise(page, { count: 8 });
      await pressChar(page, wrongCharFor(text[8]));
      findings.running = await axeFindings(page, `${width} running`);

      for (const char of text.slice(9)) await pressChar(page, wrongCharFor(char));
      await page.waitForSelector('#result.is-danger');
      await page.waitForSelector('#geschafft', { state: 'visible' });
      await page.evaluate(() => (document.getElementById('pause')!.hidden = false));
      await page.click('#export');
      findings.finished = await axeFindings(page, `${width} finished`);

      expect(findings).toEqual({ start: [], running: [], finished: [] });
    },
    180_000,
  );

  it.each(WIDTHS)(
    'on the card "Üben nach Wahl" with its lists, a pasted text’s characters and a drill running, at %i px',
    async (width) => {
      const page = await open({ context: { viewport: { width, height: 900 } } });
      await importFile(page, DRILL_EXPORT);
      await page.waitForSelector('#langsamePaare li.drill-item');
      await page.click('[data-shortcut="links"]');
      await page.fill('#eigenFeld', '„Grüße“ – ﬁn ☃');
      await page.click('#verwechslungen [data-confusion="0"]');
      await page.waitForSelector('#nebenbei', { state: 'visible' });
      expect(await axeFindings(page, `${width} drills`)).toEqual([]);
    },
    180_000,
  );

  it.each(WIDTHS)(
    'in every theme and finger palette, the higher contrast and forced colours, with a miss on screen, at %i px',
    async (width) => {
      const page = await open({ context: { viewport: { width, height: 900 } } });
      await page.click('#darstellung summary');
      await page.click('#stop');
      await page.focus('#text');
      const text = await exerciseText(page);
      await typeExercise(page, { count: 3 });
      await pressChar(page, wrongCharFor(text[3]));
      const findings: Record<string, string[]> = {};
      for (const theme of ['light', 'dark']) {
        for (const palette of ['standard', 'cvd']) {
          await page.selectOption('#theme', theme);
          await page.selectOption('#palette', palette);
          findings[`${theme} ${palette}`] = await axeFindings(page, `${width} ${theme} ${palette}`);
        }
        await page.selectOption('#theme', theme);
        await page.emulateMedia({ contrast: 'more' });
        findings[`${theme} more contrast`] = await axeFindings(page, `${width} ${theme} more contrast`);
        await page.emulateMedia({ contrast: 'no-preference', forcedColors: 'active' });
        findings[`${theme} forced colours`] = [
          ...(await axeFindings(page, `${width} ${theme} forced colours`)),
          ...(await hiddenButtonTexts(page)),
        ];
        await page.emulateMedia({ forcedColors: 'none' });
      }
      const clean = Object.fromEntries(Object.keys(findings).map((k) => [k, []]));
      expect(findings).toEqual(clean);
    },
    180_000,
  );

  it.each(WIDTHS)(
    'on both everyday cards inside the program, at %i px',
    async (width) => {
      const findings: Record<string, string[]> = {};
      for (const consent of [false, true]) {
        const page = await open({ context: { viewport: { width, height: 900 } }, initScript: bridge(consent) });
        await page.waitForFunction(() => document.getElementById('programmBereich')!.children.length > 0);
        findings[consent ? 'with consent' : 'without consent'] = await axeFindings(page, `${width} alltag ${consent}`);
        await trainer!.context.close();
        trainer = null;
      }
      expect(findings).toEqual({ 'without consent': [], 'with consent': [] });
    },
    180_000,
  );

  it.each(WIDTHS)(
    'on the legal pages and the hint window, at %i px',
    async (width) => {
      // Reduced motion, so the hint pill is checked as it stands rather than halfway through its fade.
      const context = await harness.newContext({ viewport: { width, height: 900 }, reducedMotion: 'reduce' });
      await context.addInitScript(
        `window.__TASTORA__ = { listen(name, handler) { window.sendHint = (t) => handler({ payload: t }); return () => {}; } };`,
      );
      const page = await context.newPage();
      const findings: Record<string, string[]> = {};
      for (const file of ['impressum.html', 'datenschutz.html', 'overlay.html']) {
        await page.goto(harness.url + file);
        if (file === 'overlay.html') {
          await page.evaluate(() => (window as unknown as { sendHint(t: string): void }).sendHint('Achte auf das ä'));
        }
        findings[file] = await axeFindings(page, `${width} ${file}`);
      }
      expect(findings).toEqual({ 'impressum.html': [], 'datenschutz.html': [], 'overlay.html': [] });
    },
    180_000,
  );
});

describe('marks that carry meaning', () => {
  // axe-core weighs text only; the next key's frame and the cursor's line are marks, which need
  // 3:1 against what they sit on. Every key is tried as the next one, and the cursor on every
  // finger colour and on a miss.
  it('stand out at 3:1 on every finger colour of both palettes in both themes, the accent-coloured little-finger keys included', async () => {
    const page = await open();
    await page.click('#darstellung summary');
    const weak: string[] = [];
    for (const theme of ['dark', 'light']) {
      for (const palette of ['standard', 'cvd'] as const) {
        await page.selectOption('#theme', theme);
        await page.selectOption('#palette', palette);
        const colours = Object.values(FINGER_PALETTES[palette]);
        const found = await markContrasts(page, colours);
        weak.push(...found.map((line) => `${theme} ${palette}: ${line}`));
      }
    }
    expect(weak).toEqual([]);
  });
});

/**
 * Buttons whose text the engine hides in forced colours: it lays a plate of the system's ground
 * colour behind a button's text, which axe-core does not see, so text in that colour vanishes.
 */
function hiddenButtonTexts(page: Page): Promise<string[]> {
  return page.evaluate(() => {
    const probe = document.body.appendChild(document.createElement('span'));
    probe.style.color = 'Canvas';
    const plate = getComputedStyle(probe).color;
    probe.remove();
    return Array.from(document.querySelectorAll<HTMLElement>('button, .btn'))
      .filter((el) => el.getClientRects().length > 0 && el.checkVisibility())
      .filter((el) => getComputedStyle(el).forcedColorAdjust !== 'none' && getComputedStyle(el).color === plate)
      .map((el) => `button text hidden: ${el.id || el.textContent?.trim()}`);
  });
}

/** Marks under 3:1 against their ground: each key as the next one, the cursor on each colour and on a miss. */
function markContrasts(page: Page, colours: string[]): Promise<string[]> {
  return page.evaluate((colours) => {
    const rgb = (css: string) => (css.match(/[\d.]+/g) ?? []).slice(0, 3).map(Number);
    const luminance = (css: string) => {
      const [r, g, b] = rgb(css)
        .map((v) => v / 255)
        .map((v) => (v <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4));
      return 0.2126 * r + 0.7152 * g + 0.0722 * b;
    };
    const contrast = (a: string, b: string) => {
      const [hi, lo] = [luminance(a), luminance(b)].sort((x, y) => y - x);
      return (hi + 0.05) / (lo + 0.05);
    };
    const shadowColor = (el: Element) => /rgba?\([^)]*\)/.exec(getComputedStyle(el).boxShadow)?.[0] ?? 'none';
    const pageBg = getComputedStyle(document.body).backgroundColor;
    const found: string[] = [];
    for (const key of Array.from(document.querySelectorAll('.key'))) {
      const wasNext = key.classList.contains('next');
      key.classList.add('next');
      const style = getComputedStyle(key);
      const ring = shadowColor(key);
      // Either frame, the border on the key or the ring around it, must show.
      const border = contrast(style.borderTopColor, style.backgroundColor);
      const outer = contrast(ring, style.backgroundColor) >= 3 || border >= 3 ? contrast(ring, pageBg) : 0;
      if (Math.max(border, outer) < 3) found.push(`key ${key.getAttribute('data-code')}`);
      if (!wasNext) key.classList.remove('next');
    }
    const char = document.querySelector('#text > span')!;
    const states = [
      ...colours.map((c) => ({ classes: ['cur', 'finger'], colour: c })),
      { classes: ['cur', 'err'], colour: '' },
    ];
    const saved = char.className;
    for (const { classes, colour } of states) {
      char.className = classes.join(' ');
      (char as HTMLElement).style.setProperty('--finger-color', colour);
      const line = shadowColor(char);
      const ground = getComputedStyle(char).backgroundColor;
      if (contrast(line, ground) < 3)
        found.push(`cursor ${classes.join('+')} ${colour}: ${contrast(line, ground).toFixed(2)}`);
    }
    char.className = saved;
    return found;
  }, colours);
}

/** The element with the keyboard focus: its id, else its accessible text. */
function focused(page: Page): Promise<string> {
  return page.evaluate(() => {
    const el = document.activeElement as HTMLElement | null;
    if (!el || el === document.body) return '';
    return el.id || el.getAttribute('aria-label') || el.textContent?.trim() || el.tagName;
  });
}

/** Whether the focused element, or the button-like label around it, shows the focus ring. */
function showsRing(page: Page): Promise<boolean> {
  return page.evaluate(() => {
    const el = document.activeElement as HTMLElement;
    const style = getComputedStyle(el.closest('label.btn') ?? el);
    const outline = style.outlineStyle !== 'none' && parseFloat(style.outlineWidth) > 0;
    return outline || style.boxShadow.includes('rgb(251, 191, 36) 0px 0px 0px 3px');
  });
}

const tab = (page: Page, shift = false) => pressKey(page, { code: 'Tab', key: 'Tab', shift });

/** Tabs on until the element with this id has the focus; fails after `limit` presses. */
async function tabTo(page: Page, id: string, limit = 50): Promise<void> {
  for (let i = 0; i < limit; i++) {
    await tab(page);
    if ((await focused(page)) === id) return;
  }
  throw new Error(`#${id} nach ${limit}-mal Tab nicht erreicht`);
}

/** Puts the start of the Tab order at the top of the document, as a freshly opened page has it. */
async function fromTop(page: Page): Promise<void> {
  await page.mouse.click(1, 1);
}

const SKIP = 'Zum Übungstext springen';
const MAIL = 'hilfe@tastora.de';

describe('keyboard only', () => {
  it('reaches every control in reading order from the skip link on, each with a visible focus ring', async () => {
    const page = await open();
    await fromTop(page);
    const stops: { stop: string; ring: boolean }[] = [];
    for (let i = 0; i < 80; i++) {
      await tab(page);
      const stop = await focused(page);
      if (stop === '' || (i > 0 && stop === SKIP)) break;
      stops.push({ stop, ring: await showsRing(page) });
    }
    // Other sections may bring more stops; these must come in this order, the skip link first.
    const expected = [SKIP, 'Tastora', 'layout', 'mode', 'lang', 'lesson', 'stop', 'restart', 'goalMin', 'text'];
    expected.push('export', 'import', 'wipe', MAIL, 'Impressum', 'Datenschutz');
    expect(stops[0].stop).toBe(SKIP);
    expect(stops.map((s) => s.stop).filter((s) => expected.includes(s))).toEqual(expected);
    expect(stops.filter((s) => !s.ring).map((s) => s.stop)).toEqual([]);
  });

  it('leaves the exercise text by Escape or Tab without a keystroke counted, and enters it by the skip link', async () => {
    const page = await open();
    const text = await exerciseText(page);
    await typeExercise(page, { count: 2 });

    await pressKey(page, { code: 'Escape', key: 'Escape' });
    expect(await focused(page)).toBe('restart');
    expect(await showsRing(page)).toBe(true);
    await tab(page, true);
    expect(await focused(page)).toBe('stop');
    await tabTo(page, 'text');
    await tab(page);
    expect(await focused(page)).not.toBe('text');
    await tab(page, true);
    expect(await focused(page)).toBe('text');
    // Neither Escape nor Tab typed anything: the run goes on at the third character, without a miss.
    expect(await page.evaluate(() => document.querySelectorAll('#text .err').length)).toBe(0);
    await pressChar(page, text[2]);
    expect(await page.evaluate(() => document.querySelectorAll('#text .done').length)).toBe(3);

    await fromTop(page);
    await tab(page);
    expect(await focused(page)).toBe(SKIP);
    await pressKey(page, { code: 'Enter', key: 'Enter' });
    expect(await focused(page)).toBe('text');
    expect(page.url()).not.toContain('#');
  });

  it('carries a whole session: a lesson chosen, a run typed, the data exported', async () => {
    const page = await open({ clockAt: CLOCK_START });
    await page.clock.pauseAt(CLOCK_START + 60_000);
    await fromTop(page);
    await tabTo(page, 'lesson');
    await pressKey(page, { code: 'ArrowDown', key: 'ArrowDown' });
    expect(await page.inputValue('#lesson')).toBe('1');
    await tabTo(page, 'restart');
    await pressKey(page, { code: 'Space', key: ' ' });
    expect(await focused(page)).toBe('text');

    await typeExercise(page, { stepMs: 150 });
    expect(await textOf(page, 'result')).toBe('Bestanden! Weiter zur nächsten Lektion.');
    await page.waitForFunction(async () => document.getElementById('weekCount')?.textContent === '1');
    const history = (await page.evaluate(readStores, ['history'])).history as { lessonIndex: number }[];
    expect(history.map((entry) => entry.lessonIndex)).toEqual([2]);

    await tabTo(page, 'export');
    const [download] = await Promise.all([
      page.waitForEvent('download'),
      pressKey(page, { code: 'Enter', key: 'Enter' }),
    ]);
    expect(download.suggestedFilename()).toMatch(/^tastora-export-\d{4}-\d\d-\d\d\.json$/);
  }, 120_000);
});

interface AXNode {
  nodeId: string;
  parentId?: string;
  ignored: boolean;
  role?: { value: string };
  name?: { value: string };
  description?: { value: string };
  properties?: { name: string; value: { value: unknown } }[];
  childIds?: string[];
  backendDOMNodeId?: number;
}

interface LiveRegion {
  role: string;
  live: string;
  /** What a screen reader reads of the region: its text, from the accessibility tree. */
  text: string;
}

/** The page's live regions by element id, read from Chromium's accessibility tree. */
async function liveRegions(session: CDPSession): Promise<Record<string, LiveRegion>> {
  const { nodes } = (await session.send('Accessibility.getFullAXTree')) as { nodes: AXNode[] };
  const byId = new Map(nodes.map((node) => [node.nodeId, node]));
  const liveOf = (node: AXNode) => node.properties?.find((p) => p.name === 'live')?.value.value as string | undefined;
  const text = (node: AXNode): string =>
    node.role?.value === 'StaticText'
      ? String(node.name?.value ?? '')
      : (node.childIds ?? []).map((id) => text(byId.get(id)!)).join(' ');
  const regions: Record<string, LiveRegion> = {};
  for (const node of nodes) {
    const live = liveOf(node);
    if (node.ignored || !live || live === 'off') continue;
    const parent = node.parentId ? byId.get(node.parentId) : undefined;
    if (parent && liveOf(parent) === live) continue; // inside a region already counted
    const { node: dom } = (await session.send('DOM.describeNode', { backendNodeId: node.backendDOMNodeId })) as {
      node: { attributes?: string[] };
    };
    const attributes = dom.attributes ?? [];
    const id = attributes[attributes.indexOf('id') + 1] ?? '?';
    regions[id] = { role: node.role?.value ?? '', live, text: text(node).replace(/\s+/g, ' ').trim() };
  }
  return regions;
}

describe('what a screen reader is told during a run', () => {
  it('announces the next character and finger, then the verdict, and nothing else per key', async () => {
    const page = await open({ clockAt: CLOCK_START });
    await page.clock.pauseAt(CLOCK_START + 60_000);
    const session = await page.context().newCDPSession(page);
    const text = await exerciseText(page);

    const start = await liveRegions(session);
    expect(start.hint).toMatchObject({ role: 'status', live: 'polite' });
    expect(start.hint.text).toMatch(new RegExp(`^${text[0] === ' ' ? 'Leerzeichen' : text[0]} .*finger`, 'i'));
    expect(start.result).toMatchObject({ role: 'status', text: 'Los geht’s: einfach tippen' });
    // The text field itself says how to leave it again.
    const { nodes } = (await session.send('Accessibility.getFullAXTree')) as { nodes: AXNode[] };
    const field = nodes.find((node) => node.role?.value === 'textbox')!;
    expect([field.name?.value, field.description?.value]).toEqual([
      'Übungstext',
      'Tab oder Esc verlässt den Übungstext.',
    ]);

    // Right keys change the hint only; the speed and accuracy figures change silently.
    const changed = new Set<string>();
    let before = start;
    for (const char of text.slice(0, 6)) {
      await page.clock.runFor(150);
      await pressChar(page, char);
      const after = await liveRegions(session);
      for (const id of Object.keys(after)) if (after[id].text !== before[id]?.text) changed.add(id);
      before = after;
    }
    expect([...changed]).toEqual(['hint']);
    expect(await textOf(page, 'wpm')).not.toBe('0');

    await typeExercise(page, { stepMs: 150 });
    await page.waitForFunction(() => document.getElementById('result')!.classList.contains('is-success'));
    const end = await liveRegions(session);
    expect(end.result).toMatchObject({ role: 'status', text: 'Bestanden! Weiter zur nächsten Lektion.' });
    expect(end.hint?.text ?? '').toBe('');
  }, 120_000);
});

describe('reduced motion and zoom', () => {
  it('with reduced motion runs no transition or animation and does not scale the next key', async () => {
    const page = await open({ context: { reducedMotion: 'reduce' } });
    await showBanners(page);
    const moving = await page.evaluate(() =>
      Array.from(document.querySelectorAll<HTMLElement>('body *'))
        .filter((el) => {
          const style = getComputedStyle(el);
          const seconds = (list: string) => list.split(',').some((d) => parseFloat(d) > 0);
          return (
            seconds(style.transitionDuration) || (style.animationName !== 'none' && seconds(style.animationDuration))
          );
        })
        .map((el) => el.id || el.className),
    );
    expect(moving).toEqual([]);
    expect(await page.evaluate(() => getComputedStyle(document.querySelector('.key.next')!).transform)).toBe('none');
  });

  // A 1100 px window at 200 % zoom lays the page out on 550 CSS pixels, each drawn twice as large.
  // The "Darstellung" card is open, so that its controls are measured where they flow.
  it.each([
    { name: 'at 200 % zoom', viewport: { width: 550, height: 450 }, deviceScaleFactor: 2, textSize: null },
    {
      name: 'with the largest text at 420 px',
      viewport: { width: 420, height: 860 },
      deviceScaleFactor: 1,
      textSize: 3.2,
    },
  ])('$name cuts nothing off and lets nothing overlap', async ({ viewport, deviceScaleFactor, textSize }) => {
    const page = await open({ context: { viewport, deviceScaleFactor } });
    await showBanners(page);
    await page.click('#darstellung summary');
    if (textSize !== null) await page.selectOption('#textSize', String(textSize));
    const problems = await page.evaluate(() => {
      const found: string[] = [];
      const root = document.documentElement;
      if (root.scrollWidth > root.clientWidth) found.push(`page ${root.scrollWidth} px wide`);
      const selector = 'a, button, select, input, label, h1, h2, p, .stat, .key, #text, .item > *, .bar';
      const shown = Array.from(document.querySelectorAll<HTMLElement>(selector)).filter(
        // A closed <details> keeps boxes for its hidden content, so the boxes alone do not say "shown".
        (el) =>
          el.getClientRects().length > 0 &&
          el.checkVisibility() &&
          !el.classList.contains('visually-hidden') &&
          !el.matches('.skip-link'),
      );
      const name = (el: HTMLElement) => el.id || `${el.tagName.toLowerCase()} "${el.textContent?.trim().slice(0, 20)}"`;
      for (const el of shown) {
        const box = el.getBoundingClientRect();
        if (box.left < -1 || box.right > root.clientWidth + 1) found.push(`${name(el)} reicht über den Rand`);
        const frame = el.parentElement?.closest('.card, .banner, footer, #text');
        const outer = frame?.getBoundingClientRect();
        if (outer && (box.left < outer.left - 1 || box.right > outer.right + 1)) {
          found.push(`${name(el)} ragt aus ${name(frame as HTMLElement)}`);
        }
        if (el.scrollWidth > el.clientWidth + 1 && getComputedStyle(el).overflowX !== 'visible') {
          found.push(`${name(el)} abgeschnitten`);
        }
      }
      for (let i = 0; i < shown.length; i++) {
        for (let j = i + 1; j < shown.length; j++) {
          const [a, b] = [shown[i], shown[j]];
          if (a.contains(b) || b.contains(a)) continue;
          const [p, q] = [a.getBoundingClientRect(), b.getBoundingClientRect()];
          const dx = Math.min(p.right, q.right) - Math.max(p.left, q.left);
          const dy = Math.min(p.bottom, q.bottom) - Math.max(p.top, q.top);
          if (dx > 2 && dy > 2) found.push(`${name(a)} überdeckt ${name(b)}`);
        }
      }
      return found;
    });
    expect(problems).toEqual([]);
  });
});
