import { execFileSync, spawn, type ChildProcess } from 'node:child_process';
import { closeSync, constants, mkdirSync, openSync, writeSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core-cdp';
import {
  assertBuilt,
  attach,
  configFile,
  invoke,
  launch,
  makeHome,
  removeHome,
  startDisplay,
  waitFor,
  type Attached,
  type Display,
  type Run,
  type XWindowDetails,
} from './program';

// The hint window in the running program. The capture of this build is the test one: a FIFO whose
// lines drive the capture sink (key, hint, place, hide), so the window is tested without a
// keyboard being observed.

let display: Display;
let home = '';
let compositor: ChildProcess | null = null;
const runs: Run[] = [];
const attached: Attached[] = [];

beforeAll(async () => {
  assertBuilt();
  display = await startDisplay();
});
afterAll(async () => {
  await display?.stop();
});
afterEach(async () => {
  for (const a of attached.splice(0)) await a.detach().catch(() => undefined);
  for (const run of runs.splice(0)) await run.stop();
  compositor?.kill();
  compositor = null;
  if (home) removeHome(home);
  home = '';
});

interface Started {
  run: Run;
  app: Attached;
  /** Writes lines for the test capture; fails instead of waiting while no capture reads them. */
  capture(...lines: string[]): void;
}

/** Starts the program in a new home; with `consentStored` the set-up starts the capture itself. */
async function start(consentStored = false): Promise<Started> {
  home = makeHome();
  if (consentStored) {
    mkdirSync(dirname(configFile(home)), { recursive: true });
    writeFileSync(configFile(home), JSON.stringify({ consent: true }));
  }
  const fifo = join(home, 'capture');
  execFileSync('mkfifo', [fifo]);
  const run = await launch(display, home, { env: { TASTORA_TEST_CAPTURE_FIFO: fifo } });
  runs.push(run);
  const app = await attach(run);
  attached.push(app);
  const capture = (...lines: string[]) => {
    const fd = openSync(fifo, constants.O_WRONLY | constants.O_NONBLOCK);
    writeSync(fd, lines.map((line) => `${line}\n`).join(''));
    closeSync(fd);
  };
  return { run, app, capture };
}

function overlays(run: Run): XWindowDetails[] {
  return display.allWindows().filter((w) => w.pid === run.child.pid && w.title === 'Tastora Hinweis');
}

async function overlayWhen(run: Run, what: string, check: (w: XWindowDetails) => boolean): Promise<XWindowDetails> {
  return waitFor(what, () => {
    const found = overlays(run);
    return found.length === 1 && check(found[0]) && found[0];
  });
}

function overlayPage(app: Attached): Promise<Page> {
  return waitFor('Hinweisseite', () =>
    app.browser
      .contexts()
      .flatMap((context) => context.pages())
      .find((p) => p.url().endsWith('/overlay.html')),
  );
}

async function consent(page: Page, value: boolean): Promise<void> {
  expect(await invoke(page, 'alltag_set_config', { config: { consent: value } })).toMatchObject({ ok: true });
}

const same = (a: number[], b: number[]) => a.every((v, i) => Math.abs(v - b[i]) <= 2);
// The pill's background (#1e2533 at 88 % opacity) as an X server without a compositor shows it.
const PILL = [26, 32, 44];

describe('the hint window', () => {
  it('is created by the first capture start, shows what it is sent where it is placed, and hides', async () => {
    const { run, app, capture } = await start();
    expect(overlays(run)).toEqual([]);
    await app.page.evaluate(() => {
      const w = window as unknown as {
        keys: unknown[];
        __TASTORA__: { listen(e: string, h: (x: { payload: unknown }) => void): unknown };
      };
      w.keys = [];
      w.__TASTORA__.listen('alltag-key', (event) => w.keys.push(event.payload));
    });

    await consent(app.page, true);
    const created = await overlayWhen(run, 'Hinweisfenster erzeugt', () => true);
    // Unmanaged (no frame, never moved or focused by a window manager), click-through, hidden.
    expect(created).toMatchObject({ viewable: false, overrideRedirect: true, width: 150, height: 30, inputRects: 0 });

    // Captured keys reach the trainer page in order.
    capture('key KeyA shift 100', 'backspace 200', 'break 300', 'key Quote altgr caps 400');
    await waitFor('vier Tasten', () =>
      app.page.evaluate(() => (window as unknown as { keys: unknown[] }).keys.length === 4),
    );
    expect(await app.page.evaluate(() => (window as unknown as { keys: unknown[] }).keys)).toEqual([
      { kind: 'key', code: 'KeyA', shift: true, altgr: false, caps: false, t: 100 },
      { kind: 'backspace', t: 200 },
      { kind: 'break', t: 300 },
      { kind: 'key', code: 'Quote', shift: false, altgr: true, caps: true, t: 400 },
    ]);

    // Below the main window, over the bare root, so that the screen around the pill is known. The
    // window has been hidden a while before its first hint, as it usually has in use.
    const [x, y] = [1110, 900];
    await new Promise((done) => setTimeout(done, 3000));
    const before = display.shot(x, y, 150, 30);
    capture('hint Achte auf das ö', `place ${x} ${y} 150 30`);
    await overlayWhen(
      run,
      'Hinweis platziert',
      (w) => w.viewable && w.x === x && w.y === y && w.width === 150 && w.height === 30,
    );

    // Without a compositor the window is cut to the pill: 2 px from the left, as wide as its text.
    const shaped = await overlayWhen(run, 'Fenster in Pillenform', (w) => w.shape[2] > 1);
    const [sx, sy, sw, sh] = shaped.shape;
    expect(sx).toBe(2);
    expect(sw).toBeGreaterThan(60);
    expect(sw).toBeLessThan(146);
    expect(sh).toBeGreaterThanOrEqual(23);
    expect(sy + sh / 2).toBe(15);
    // The pill shows fully faded in while the hint is on (not only when its fade-out starts), and
    // right of it the screen shows what was there before.
    const inside: [number, number] = [sx + 3, 15];
    const after = await waitFor('Pille gezeichnet', () => {
      const shot = display.shot(x, y, 150, 30);
      return same(shot.rgb(...inside), PILL) && shot;
    });
    const hintPage = await overlayPage(app);
    expect(await hintPage.evaluate(() => document.getElementById('hinweis')!.className)).toBe('hinweis da');
    expect(same(after.rgb(148, 15), before.rgb(148, 15))).toBe(true);
    expect(await hintPage.evaluate(() => document.getElementById('hinweis')!.textContent)).toBe('Achte auf das ö');
    // It hears events but cannot call commands.
    expect(
      await hintPage.evaluate(() => Object.keys((window as unknown as { __TASTORA__: object }).__TASTORA__)),
    ).toEqual(['listen']);

    capture('hide');
    await overlayWhen(run, 'versteckt durch hideHint', (w) => !w.viewable);

    // Withdrawing consent stops the capture and hides the window; a new start reuses it.
    capture(`place ${x} ${y} 150 30`);
    await overlayWhen(run, 'wieder sichtbar', (w) => w.viewable);
    await consent(app.page, false);
    await overlayWhen(run, 'versteckt durch stopCapture', (w) => !w.viewable);
    await consent(app.page, true);
    capture('place 200 100 225 45');
    const again = await overlayWhen(run, 'nach neuem Start platziert', (w) => w.viewable && w.x === 200);
    expect(again).toMatchObject({ id: created.id, y: 100, width: 225, height: 45 });

    expect(await invoke(app.page, 'alltag_reset')).toMatchObject({ ok: true });
    await overlayWhen(run, 'versteckt durch den Reset', (w) => !w.viewable);

    // A termination request ends the program even while the hint window is on screen and the
    // main window would only hide on a close request.
    await consent(app.page, true);
    capture(`place ${x} ${y} 150 30`);
    await overlayWhen(run, 'vor dem Beenden sichtbar', (w) => w.viewable);
    await app.detach();
    attached.length = 0;
    expect(await run.stop()).toBe(0);
  });

  it('keeps its whole rectangle where a compositor blends the transparent corners', async () => {
    compositor = spawn('xcompmgr', [], { env: { ...process.env, DISPLAY: display.name }, stdio: 'ignore' });
    const { run, capture } = await start(true);
    capture('hint Tastora', 'place 1110 900 150 30');
    const shown = await overlayWhen(run, 'Hinweis platziert', (w) => w.viewable);
    await new Promise((done) => setTimeout(done, 600));
    expect(overlays(run)[0].shape).toEqual([0, 0, 150, 30]);
    expect(shown.inputRects).toBe(0);
  });
});
