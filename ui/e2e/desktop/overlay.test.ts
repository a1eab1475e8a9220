import { spawn, type ChildProcess } from 'node:child_process';
import { appendFileSync, mkdirSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core-cdp';
import {
  attach,
  configFile,
  invoke,
  launch,
  makeHome,
  waitFor,
  type Attached,
  type Run,
  type XWindowDetails,
} from './program';
import { useDisplay } from './use-display';

// The hint window in the running program, on the simulated desktop of test builds: a script file
// moves the focus and the caret and types, and the capture module decides about hints and places
// the window as it would on the real desktop.

let compositor: ChildProcess | null = null;
const desk = useDisplay(() => {
  compositor?.kill();
  compositor = null;
});

interface Started {
  run: Run;
  app: Attached;
  /** The simulated desktop's script: lines appended are carried out as they come. */
  script: { send(lines: string[]): void };
}

/** Starts the program on the simulated desktop in a new home; with `consentStored` the set-up starts the capture itself. */
async function start(consentStored = false): Promise<Started> {
  desk.home = makeHome();
  if (consentStored) {
    mkdirSync(dirname(configFile(desk.home)), { recursive: true });
    writeFileSync(configFile(desk.home), JSON.stringify({ consent: true, hints: 'every' }));
  }
  const path = join(desk.home, 'capture-script');
  writeFileSync(path, '');
  const run = await launch(desk.display, desk.home, {
    env: { TASTORA_CAPTURE: 'simulated', TASTORA_CAPTURE_SCRIPT: path },
  });
  desk.runs.push(run);
  const app = await attach(run);
  desk.attached.push(app);
  return { run, app, script: { send: (lines) => appendFileSync(path, lines.map((line) => `${line}\n`).join('')) } };
}

function overlays(run: Run): XWindowDetails[] {
  return desk.display.allWindows().filter((w) => w.pid === run.child.pid && w.title === 'Tastora Hinweis');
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

const same = (a: number[], b: number[]) => a.every((v, i) => Math.abs(v - b[i]) <= 2);
// The pill's background (#1e2533 at 88 % opacity) as an X server without a compositor shows it.
const PILL = [26, 32, 44];

describe('the hint window', () => {
  it('is created by the first capture start, shows the hints where the caret is, and hides', async () => {
    const { run, app, script } = await start();
    expect(overlays(run)).toEqual([]);
    await app.page.evaluate(() => {
      const w = window as unknown as {
        keys: unknown[];
        __TASTORA__: { listen(e: string, h: (x: { payload: unknown }) => void): unknown };
      };
      w.keys = [];
      w.__TASTORA__.listen('alltag-key', (event) => w.keys.push(event.payload));
    });

    expect(await invoke(app.page, 'alltag_set_config', { config: { consent: true, hints: 'every' } })).toMatchObject({
      ok: true,
    });
    const created = await overlayWhen(run, 'Hinweisfenster erzeugt', () => true);
    // Unmanaged (no frame, never moved or focused by a window manager), click-through, hidden.
    expect(created).toMatchObject({ viewable: false, overrideRedirect: true, width: 150, height: 30, inputRects: 0 });

    // The window has been hidden a while before its first hint, as it usually has in use. The caret
    // is below the main window, over the bare root, so that the screen around the pill is known:
    // the hint goes 28 px right of it, centred on its line.
    await new Promise((done) => setTimeout(done, 3000));
    const [x, y] = [930, 894];
    const before = desk.display.shot(x, y, 150, 30);
    script.send(['monitor 0 0 1280 1024', 'focus edit notepad.exe caret 900 900 2 18 t 900']);
    await overlayWhen(run, 'Hinweis platziert', (w) => w.viewable && w.x === x && w.y === y);
    expect(overlays(run)[0]).toMatchObject({ width: 150, height: 30 });

    // Without a compositor the window is cut to the pill: 2 px from the left, as wide as its text.
    const shaped = await overlayWhen(run, 'Fenster in Pillenform', (w) => w.shape[2] > 1);
    const [sx, sy, sw, sh] = shaped.shape;
    expect(sx).toBe(2);
    expect(sw).toBeGreaterThan(50);
    expect(sw).toBeLessThan(146);
    expect(sh).toBeGreaterThanOrEqual(23);
    expect(sy + sh / 2).toBe(15);
    // The pill shows fully faded in while the hint is on (not only when its fade-out starts), and
    // right of it the screen shows what was there before.
    const inside: [number, number] = [sx + 3, 15];
    const after = await waitFor('Pille gezeichnet', () => {
      const shot = desk.display.shot(x, y, 150, 30);
      return same(shot.rgb(...inside), PILL) && shot;
    });
    const hintPage = await overlayPage(app);
    const pill = () =>
      hintPage.evaluate(() => {
        const el = document.getElementById('hinweis')!;
        return `${el.className}: ${el.textContent}`;
      });
    expect(await pill()).toBe('hinweis da: Tastora');
    expect(same(after.rgb(148, 15), before.rgb(148, 15))).toBe(true);
    // The hint page hears events but cannot call commands.
    expect(
      await hintPage.evaluate(() => Object.keys((window as unknown as { __TASTORA__: object }).__TASTORA__)),
    ).toEqual(['listen']);

    // The keys typed in the editor, now that the focus watcher has looked at it, reach the trainer
    // page in order.
    script.send(['key KeyA shift 1000', 'key Backspace 1100', 'key Quote altgr 1200']);
    const typed = () =>
      app.page.evaluate(() =>
        (window as unknown as { keys: Array<{ kind: string; code?: string; t: number }> }).keys
          .map((k) => `${k.kind} ${k.code ?? ''} ${k.t}`.replace('  ', ' '))
          .join(', '),
      );
    await waitFor('drei Tasten', async () => (await typed()).endsWith('1200'));
    expect(await typed()).toMatch(/(^|, )key KeyA 1000, backspace 1100, key Quote 1200$/);

    // The hint goes again once its passes end, 3.2 s after it was shown.
    await overlayWhen(run, 'versteckt durch hideHint', (w) => !w.viewable);

    // The next field gets the tip, on a monitor at 144 dpi: 225 × 45 pixels, 42 px right of the caret.
    expect(await invoke(app.page, 'alltag_set_tip', { tip: 'Achte auf das ö' })).toMatchObject({ ok: true });
    script.send(['monitor 0 0 1280 1024 dpi 144', 'focus edit notepad.exe caret 900 900 2 18 t 2000']);
    await overlayWhen(run, 'zweiter Hinweis', (w) => w.viewable && w.x === 944 && w.y === 887);
    expect(overlays(run)[0]).toMatchObject({ width: 225, height: 45 });
    await waitFor('Tipp gezeigt', async () => (await pill()) === 'hinweis da: Achte auf das ö');
    // A click ends the hint at once.
    script.send(['click 2500']);
    await overlayWhen(run, 'versteckt nach einem Klick', (w) => !w.viewable);

    // Withdrawing consent stops the capture and hides the window; a new start reuses it.
    script.send(['focus edit notepad.exe caret 900 900 2 18 t 3000']);
    await overlayWhen(run, 'wieder sichtbar', (w) => w.viewable);
    expect(await invoke(app.page, 'alltag_set_config', { config: { consent: false } })).toMatchObject({ ok: true });
    await overlayWhen(run, 'versteckt durch stopCapture', (w) => !w.viewable);
    expect(await invoke(app.page, 'alltag_set_config', { config: { consent: true, hints: 'every' } })).toMatchObject({
      ok: true,
    });
    script.send(['focus edit notepad.exe caret 900 900 2 18 t 4000']);
    const again = await overlayWhen(run, 'nach neuem Start sichtbar', (w) => w.viewable);
    expect(again.id).toBe(created.id);
    expect(overlays(run)).toHaveLength(1);

    expect(await invoke(app.page, 'alltag_reset')).toMatchObject({ ok: true });
    await overlayWhen(run, 'versteckt durch den Reset', (w) => !w.viewable);

    // A termination request ends the program even while the hint window is on screen and the
    // main window would only hide on a close request.
    expect(await invoke(app.page, 'alltag_set_config', { config: { consent: true, hints: 'every' } })).toMatchObject({
      ok: true,
    });
    script.send(['focus edit notepad.exe caret 900 900 2 18 t 5000']);
    await overlayWhen(run, 'vor dem Beenden sichtbar', (w) => w.viewable);
    await app.detach();
    desk.attached.length = 0;
    expect(await run.stop()).toBe(0);
  });

  it('keeps its whole rectangle where a compositor blends the transparent corners', async () => {
    compositor = spawn('xcompmgr', [], { env: { ...process.env, DISPLAY: desk.display.name }, stdio: 'ignore' });
    const { run, script } = await start(true);
    await overlayWhen(run, 'Hinweisfenster erzeugt', () => true);
    script.send(['monitor 0 0 1280 1024', 'focus edit notepad.exe caret 900 900 2 18 t 900']);
    const shown = await overlayWhen(run, 'Hinweis platziert', (w) => w.viewable);
    await new Promise((done) => setTimeout(done, 600));
    expect(overlays(run)[0].shape).toEqual([0, 0, 150, 30]);
    expect(shown.inputRects).toBe(0);
  });
});
