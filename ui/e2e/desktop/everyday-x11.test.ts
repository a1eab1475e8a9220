// The everyday mode on X11 in the real program: keys typed into another program's field reach the
// page as "alltag-key" events, and nothing comes from fields and programs that must stay unseen.
import { execFileSync } from 'node:child_process';
import { readFileSync, writeFileSync } from 'node:fs';
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core-cdp';
import { layoutById } from '../../src/core/layouts';
import type { StatMap } from '../../src/core/stats';
import { readStores } from '../in-page';
import {
  assertBuilt,
  attach,
  configFile,
  launch,
  makeHome,
  removeHome,
  waitFor,
  type Attached,
  type Run,
} from './program';
import {
  KEYCODE as K,
  assertToolsBuilt,
  inject,
  registeredAccessibilityEvents,
  setKeymap,
  startFields,
  startX11Session,
  threadNames,
  threadStates,
  xConnections,
  type Fields,
  type X11Session,
} from './x11';

let session: X11Session;
let fields: Fields;
let home = '';
let run: Run | undefined;
let attached: Attached | undefined;

beforeAll(async () => {
  assertBuilt();
  assertToolsBuilt();
  session = await startX11Session();
  fields = await startFields(session);
});
afterAll(async () => {
  await fields?.stop();
  await session?.stop();
});
afterEach(async () => {
  await attached?.detach();
  await run?.stop();
  attached = undefined;
  run = undefined;
  if (home) removeHome(home);
  home = '';
});

async function start(acceptInjected: boolean): Promise<Page> {
  home = makeHome();
  run = await launch(session, home, {
    env: { ...session.env, ...(acceptInjected ? { TASTORA_ACCEPT_INJECTED: '1' } : {}) },
  });
  attached = await attach(run);
  const page = attached.page;
  // Every "alltag-key" event the page receives, rendered as "key KeyA shift L2", "backspace",
  // "break" ("L2": the keyboard level the system typed the key at).
  await page.evaluate(() => {
    const w = window as unknown as {
      __keys: string[];
      __TASTORA__: { listen(name: string, f: (e: { payload: Record<string, unknown> }) => void): void };
    };
    w.__keys = [];
    w.__TASTORA__.listen('alltag-key', ({ payload }) => {
      const flags = ['shift', 'altgr', 'caps'].filter((flag) => payload[flag] === true);
      const level = typeof payload.level === 'number' ? [`L${payload.level}`] : [];
      w.__keys.push(
        [payload.kind === 'key' ? `key ${payload.code}` : String(payload.kind), ...flags, ...level].join(' '),
      );
    });
  });
  return page;
}

function command<T>(page: Page, name: string, args: object = {}): Promise<T> {
  return page.evaluate(
    ([n, a]) =>
      (window as unknown as { __TASTORA__: { invoke(c: string, x: object): Promise<unknown> } }).__TASTORA__.invoke(
        n,
        a,
      ),
    [name, args] as const,
  ) as Promise<T>;
}

/** The text the hint window's page shows. */
async function hintText(): Promise<string> {
  const hintPage = await waitFor('Hinweisseite', () =>
    attached!.browser
      .contexts()
      .flatMap((context) => context.pages())
      .find((p) => p.url().endsWith('/overlay.html')),
  );
  return hintPage.evaluate(() => document.getElementById('hinweis')!.textContent ?? '');
}

async function setConfig(page: Page, change: Record<string, unknown>): Promise<void> {
  const config = await command<Record<string, unknown>>(page, 'alltag_config');
  await command(page, 'alltag_set_config', { config: { ...config, ...change } });
}

// Hints off: the hint window is tested on its own; here it would only take turns with the field.
function consent(page: Page): Promise<void> {
  return setConfig(page, { consent: true, consentAt: new Date().toISOString(), hints: 'off' });
}

/** Gives a window the focus, as a click on its title bar would. */
function activate(windowId: string): void {
  execFileSync('xdotool', ['windowactivate', '--sync', windowId], { env: { ...process.env, ...session.env } });
}

/** The trainer's main window (under the window manager's frame, so not among the top-level ones). */
function trainerWindow(pid: number): string {
  const found = execFileSync('xdotool', ['search', '--onlyvisible', '--pid', String(pid), '--name', '^Tastora$'], {
    env: { ...process.env, ...session.env },
    encoding: 'utf8',
  });
  const id = found.split('\n').find(Boolean);
  if (!id) throw new Error('Trainerfenster nicht gefunden');
  return id;
}

const keys = (page: Page) => page.evaluate(() => (window as unknown as { __keys: string[] }).__keys.slice());
const clearKeys = (page: Page) =>
  page.evaluate(() => void ((window as unknown as { __keys: string[] }).__keys.length = 0));
/** Key and backspace events only: focus changes and clicks add breaks of their own. */
const typed = async (page: Page) => (await keys(page)).filter((event) => event !== 'break');

/** Focuses a field and waits until the focus watcher has examined it (the focus change's break). */
async function focusField(page: Page, field: string): Promise<void> {
  await clearKeys(page);
  await fields.focus(field);
  await waitFor(`Fokuswechsel zu ${field}`, async () => (await keys(page)).includes('break'));
  await new Promise((done) => setTimeout(done, 300));
  await clearKeys(page);
}

const TYPING = [
  `tap ${K.KeyA}`,
  `down ${K.ShiftLeft} tap ${K.KeyA} up ${K.ShiftLeft}`,
  `down ${K.AltRight} tap ${K.KeyQ} up ${K.AltRight}`,
  `tap ${K.CapsLock} tap ${K.KeyA} tap ${K.CapsLock}`,
  `tap ${K.Backspace}`,
].join(' ');
const TYPED = ['key KeyA L1', 'key KeyA shift L2', 'key KeyQ altgr L3', 'key KeyA caps L2', 'backspace'];

// A system set to another layout, and the trainer to the same one: each key counts as the
// character the system typed, found by the keyboard level it was typed at. On Neo the third layer
// comes with the level-3 flag that on other layouts means AltGr, which Neo uses for its fourth.
const LAYOUT_CASES = [
  {
    keymap: 'de neo',
    layout: 'Neo 2',
    layoutId: 'neo2-de',
    // "a" on the D key, then Mod3 (the Caps Lock key) held with Q: the third layer's "…".
    steps: `tap ${K.KeyD} down ${K.CapsLock} tap ${K.KeyQ} up ${K.CapsLock}`,
    events: ['key KeyD L1', 'key KeyQ altgr L3'],
    text: 'a…',
  },
  {
    keymap: 'ch',
    layout: 'QWERTZ (Schweiz)',
    layoutId: 'qwertz-ch',
    // "ö", Shift on the "ü" key for "è", AltGr with 2 for "@".
    steps: [
      `tap ${K.Semicolon}`,
      `down ${K.ShiftLeft} tap ${K.BracketLeft} up ${K.ShiftLeft}`,
      `down ${K.AltRight} tap ${K.Digit2} up ${K.AltRight}`,
    ].join(' '),
    events: ['key Semicolon L1', 'key BracketLeft shift L2', 'key Digit2 altgr L3'],
    text: 'öè@',
  },
];

/** The face the trainer's keyboard shows on a key. */
const keyFace = (page: Page, code: string) =>
  page.evaluate((c) => document.querySelector(`#kbd [data-code="${c}"] .key-char`)?.textContent ?? '', code);

describe('everyday mode on X11', () => {
  it('reports keys typed into a plain GTK field, nothing from password, read-only or excluded fields or the trainer, and pauses with Ctrl+Alt+P', async () => {
    const page = await start(true);
    expect((await command<{ platform: string }>(page, 'alltag_status')).platform).toBe('linux');
    const connectionsBefore = xConnections(session, run!.child.pid!);
    await consent(page);

    await focusField(page, 'normal');
    inject(session, TYPING);
    await waitFor('Tasten auf der Seite', async () => (await typed(page)).length >= TYPED.length);
    expect(await typed(page)).toEqual(TYPED);
    // The keys really went to the field (the raw events may be seen before the field handles them).
    await waitFor('Text im Feld', async () => (await fields.text('normal')) === 'aA@');

    // A click ends the typing sequence.
    const at = await fields.where('normal');
    await clearKeys(page);
    inject(session, `move ${at.x + 10} ${at.y + 5} click 1`);
    await waitFor('Bruch nach Klick', async () => (await keys(page)).includes('break'));

    for (const field of ['password', 'readonly']) {
      await focusField(page, field);
      inject(session, `tap ${K.KeyA} tap ${K.Backspace} tap ${K.KeyA}`);
      await new Promise((done) => setTimeout(done, 1000)); // longer than the 700 ms re-examination
      expect(await typed(page), field).toEqual([]);
    }

    // An excluded program: its name without ".exe", as Linux programs have.
    await setConfig(page, { excluded: ['tastora-gtk-fields.exe'] });
    await focusField(page, 'normal');
    inject(session, `tap ${K.KeyA}`);
    await new Promise((done) => setTimeout(done, 1000));
    expect(await typed(page), 'excluded').toEqual([]);
    await setConfig(page, { excluded: [] });

    // Ctrl+Alt+P pauses: saved, and nothing is reported until it is pressed again.
    await focusField(page, 'multi');
    inject(session, `down ${K.ControlLeft} down ${K.AltLeft} tap ${K.KeyP} up ${K.AltLeft} up ${K.ControlLeft}`);
    await waitFor('Pause gespeichert', () => JSON.parse(readFileSync(configFile(home), 'utf8')).paused === true);
    await clearKeys(page);
    inject(session, `tap ${K.KeyA}`);
    await new Promise((done) => setTimeout(done, 800));
    expect(await typed(page), 'paused').toEqual([]);
    inject(session, `down ${K.ControlLeft} down ${K.AltLeft} tap ${K.KeyP} up ${K.AltLeft} up ${K.ControlLeft}`);
    await waitFor('Pause aufgehoben', () => JSON.parse(readFileSync(configFile(home), 'utf8')).paused === false).catch(
      (error: Error) => {
        throw new Error(`${error.message}; Threads: ${threadStates(run!.child.pid!)}`);
      },
    );
    await focusField(page, 'normal');
    inject(session, `tap ${K.KeyA}`);
    await waitFor('wieder erfasst', async () => (await typed(page)).includes('key KeyA L1'));

    // The trainer's own window.
    await clearKeys(page);
    activate(trainerWindow(run!.child.pid!));
    await new Promise((done) => setTimeout(done, 800));
    inject(session, `tap ${K.KeyA}`);
    await new Promise((done) => setTimeout(done, 1000));
    expect(await typed(page), 'trainer').toEqual([]);

    // Withdrawing consent ends the capture without leftovers.
    const pid = run!.child.pid!;
    await setConfig(page, { consent: false });
    await waitFor('Erfassung beendet', () => !threadNames(pid).some((name) => name.startsWith('alltag-')));
    expect(xConnections(session, pid)).toBe(connectionsBefore);
    expect(registeredAccessibilityEvents(session)).not.toContain('object:state-changed:focused');
  });

  it('shows the hint window beside the caret of a GTK field, above it and without taking the focus', async () => {
    const page = await start(true);
    await setConfig(page, { consent: true, consentAt: new Date().toISOString(), hints: 'every' });
    const trainerPid = run!.child.pid!;
    const hint = () => session.allWindows().filter((w) => w.pid === trainerPid && w.title === 'Tastora Hinweis');
    await focusField(page, 'multi');
    // The tip the trainer page would send after weak keys; the hint at the next field shows it.
    const TIP = 'Achte auf das ä';
    await command(page, 'alltag_set_tip', { tip: TIP });
    const at = await fields.where('normal');
    await fields.focus('normal');
    // Centred on the caret's line, so inside the one-line field's height; the hint of the field
    // before may still be on its way out.
    const shown = await waitFor('Hinweis am Feld', () =>
      hint().find((w) => w.viewable && w.y + w.height / 2 > at.y && w.y + w.height / 2 < at.y + at.height),
    );
    // Right of the caret, which stands inside the field.
    expect(shown.overrideRedirect).toBe(true);
    expect(shown.x).toBeGreaterThan(at.x);
    expect(shown.x).toBeLessThan(at.x + at.width + 60);
    // Hints take turns naming the program and showing the tip; which one this field gets depends
    // on the hints before it, so the next field must get the other one.
    const first = await hintText();
    expect(['Tastora', TIP]).toContain(first);
    // TASTORA_HINT_SHOT=FILE.ppm keeps a picture of the screen with the hint, to look at by eye.
    if (process.env.TASTORA_HINT_SHOT) {
      const shot = session.shot(0, 0, 1280, 1024);
      const header = Buffer.from('P6\n1280 1024\n255\n');
      const pixels = Buffer.alloc(1280 * 1024 * 3);
      for (let y = 0; y < 1024; y++) for (let x = 0; x < 1280; x++) pixels.set(shot.rgb(x, y), (y * 1280 + x) * 3);
      writeFileSync(process.env.TASTORA_HINT_SHOT, Buffer.concat([header, pixels]));
    }
    // The field keeps the focus: keys still go into it and count.
    inject(session, `tap ${K.KeyA}`);
    await waitFor('Taste trotz Hinweis', async () => (await typed(page)).includes('key KeyA L1'));
    await waitFor('Text im Feld', async () => (await fields.text('normal')).endsWith('a'));
    // Clicks pass through: the window has an empty input shape, and a click on it reaches the field.
    expect(shown.inputRects).toBe(0);
    const clicksBefore = await fields.clicks();
    inject(session, `move ${shown.x + 10} ${shown.y + Math.round(shown.height / 2)} click 1`);
    await waitFor('Klick durch den Hinweis', async () => (await fields.clicks()) > clicksBefore);
    // The click ends the hint.
    await waitFor('Hinweis weg nach Klick', () => !hint().some((w) => w.viewable));
    await fields.focus('multi');
    const other = first === TIP ? 'Tastora' : TIP;
    await waitFor(
      'Hinweis am nächsten Feld',
      async () => hint().some((w) => w.viewable) && (await hintText()) === other,
    );
  });

  it.each(LAYOUT_CASES)(
    'counts keys typed with the keyboard map $keymap in "Mein Alltag" as the characters of $layout',
    async ({ keymap, layout, layoutId, steps, events, text }) => {
      const [xkbLayout, xkbVariant] = keymap.split(' ');
      setKeymap(session, xkbLayout, xkbVariant);
      try {
        const page = await start(true);
        await consent(page);
        await page.selectOption('#layout', { label: layout });
        expect(await page.inputValue('#layout')).toBe(layoutId);
        // The keyboard is drawn anew once the panel has switched to the layout's everyday figures.
        const minus = layoutById(layoutId).keys.find((key) => key.code === 'Minus')!.normal;
        await waitFor('Tastatur des Layouts', async () => (await keyFace(page, 'Minus')) === minus);

        await focusField(page, 'normal');
        // Escape ends the typing, so the last key counts too.
        inject(session, `${steps} tap ${K.Escape}`);
        await waitFor('Tasten auf der Seite', async () => (await typed(page)).length >= events.length);
        expect(await typed(page)).toEqual(events);
        await waitFor('Text im Feld', async () => (await fields.text('normal')).endsWith(text));

        // The figures follow the periodic save, at most 15 s later.
        const counted = await waitFor(
          'Alltag gespeichert',
          async () => {
            const { alltag } = await page.evaluate(readStores, ['alltag']);
            const record = (alltag as { layoutId: string; keys: StatMap }[]).find((r) => r.layoutId === layoutId);
            return record && Object.keys(record.keys).length >= Array.from(text).length ? record.keys : undefined;
          },
          25_000,
        );
        expect(
          Object.fromEntries(Object.entries(counted).map(([char, stat]) => [char, [stat.hits, stat.errors]])),
        ).toEqual(Object.fromEntries(Array.from(text, (char) => [char, [1, 0]])));
        await waitFor(
          'Anschläge gezählt',
          async () =>
            (await page.evaluate(() => document.getElementById('maAnschlaege')!.textContent)) === String(text.length),
        );
      } finally {
        setKeymap(session, 'de');
      }
    },
  );

  it('ignores injected keys without the test setting', async () => {
    const page = await start(false);
    await consent(page);
    await fields.focus('normal');
    await new Promise((done) => setTimeout(done, 1000));
    await clearKeys(page);
    inject(session, `tap ${K.KeyA} tap ${K.Backspace}`);
    await new Promise((done) => setTimeout(done, 1000));
    expect(await typed(page)).toEqual([]);
  });
});
