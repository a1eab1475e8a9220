import { spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core-cdp';
import {
  DEFAULT_CONFIG,
  PROGRAM,
  attach,
  configFile,
  engineLibrariesMapped,
  engineRunning,
  exerciseText,
  invoke,
  launch,
  makeHome,
  pressKey,
  typeText,
  waitFor,
  waitForExercise,
  type Attached,
  type Run,
} from './program';
import { useDisplay } from './use-display';
import { readStores } from '../in-page';

const desk = useDisplay();

async function start(args: string[] = [], env: Record<string, string> = {}): Promise<Run> {
  if (!desk.home) desk.home = makeHome();
  const run = await launch(desk.display, desk.home, { args, env });
  desk.runs.push(run);
  return run;
}

async function startAttached(env: Record<string, string> = {}): Promise<{ run: Run; app: Attached }> {
  const run = await start([], env);
  const app = await attach(run);
  desk.attached.push(app);
  return { run, app };
}

/** The program's top-level windows titled "Tastora" (the main window) as X sees them. */
function mainWindows(run: Run) {
  return desk.display.windows().filter((w) => w.pid === run.child.pid && w.title === 'Tastora');
}

async function history(page: Page): Promise<Array<Record<string, unknown>>> {
  return (await page.evaluate(readStores, ['history'])).history as Array<Record<string, unknown>>;
}

describe('the trainer page inside the program', () => {
  it('takes real key presses with German letters and keeps its data across a clean restart', async () => {
    let { run, app } = await startAttached();
    const text = await exerciseText(app.page);
    // A wrong key first: ä arrives as a keystroke of its own, marked as an error at the first character.
    await pressKey(app.session, 'Quote', 'ä');
    expect(await app.page.evaluate(() => document.getElementById('text')!.children[0].classList.contains('err'))).toBe(
      true,
    );
    await typeText(app.session, text);
    await waitFor('Lauf gespeichert', async () => (await history(app.page)).length === 1);
    expect((await history(app.page))[0]).toMatchObject({ chars: text.length, errors: 1, layoutId: 'qwertz-de' });
    await app.page.evaluate(() => localStorage.setItem('tastora-test', 'bleibt'));

    await app.detach();
    expect(await run.stop()).toBe(0);

    ({ app } = await startAttached());
    expect(await history(app.page)).toHaveLength(1);
    // Web Storage is written lazily; the clean quit on SIGTERM is what keeps it.
    expect(await app.page.evaluate(() => localStorage.getItem('tastora-test'))).toBe('bleibt');
    expect(await app.page.evaluate(() => window.isSecureContext && typeof navigator.storage === 'object')).toBe(true);
  });

  it('saves the export through the download folder setting', async () => {
    const downloads = mkdtempSync(join(tmpdir(), 'tastora-downloads-'));
    const { app } = await startAttached({ TASTORA_DOWNLOAD_DIR: downloads });
    // The data card is wired with the parts after the first exercise, a frame after it.
    await app.page.waitForFunction(() => document.getElementById('verwechslungen')!.childElementCount > 0);
    await app.page.evaluate(() => document.getElementById('export')!.click());
    const name = await waitFor('Exportdatei', () => readdirSync(downloads).find((f) => f.endsWith('.json')));
    expect(name).toMatch(/^tastora-export-\d{4}-\d{2}-\d{2}\.json$/);
    const file = JSON.parse(readFileSync(join(downloads, name), 'utf8'));
    rmSync(downloads, { recursive: true, force: true });
    expect(file).toMatchObject({ format: 'tastora-export', version: 1 });
  });

  it('wipes after a confirmed question, reloads, and the bridge serves the reloaded page', async () => {
    // The program's dialogs are Qt's own: answering them over the DevTools protocol does not close
    // them, so the program answers "yes" itself. Playwright still sees the dialog open and would try
    // to dismiss it; a listener of our own keeps it from doing so.
    const { app } = await startAttached({ TASTORA_AUTO_CONFIRM: '1' });
    app.page.on('dialog', () => undefined);
    await typeText(app.session, await exerciseText(app.page));
    await waitFor('Lauf gespeichert', async () => (await history(app.page)).length === 1);

    await app.page.evaluate(() => {
      (window as unknown as { beforeWipe: boolean }).beforeWipe = true;
      document.getElementById('wipe')!.click();
    });
    await waitFor('Seite neu geladen', () =>
      app.page.evaluate(() => !(window as unknown as { beforeWipe?: boolean }).beforeWipe).catch(() => false),
    );
    await waitForExercise(app.page);
    expect(await history(app.page)).toEqual([]);
    // The new document has its own bridge: commands answer and events arrive.
    expect(await invoke(app.page, 'alltag_config')).toMatchObject({ ok: true });
    await app.page.evaluate(() => {
      const w = window as unknown as { seen: number; __TASTORA__: { listen(e: string, h: () => void): unknown } };
      w.seen = 0;
      w.__TASTORA__.listen('alltag-status', () => (w.seen += 1));
    });
    await invoke(app.page, 'alltag_set_config', { config: { paused: true } });
    await waitFor('alltag-status nach dem Neuladen', () =>
      app.page.evaluate(() => (window as unknown as { seen: number }).seen === 1),
    );
  });

  it('stays on its own pages: other schemes and foreign addresses are refused', async () => {
    const { app } = await startAttached();
    for (const target of [
      'file:///etc/hostname',
      'data:text/html,fremd',
      'ftp://127.0.0.1/',
      'tastora://fremd/index.html',
    ]) {
      await app.page.evaluate((url) => {
        window.location.href = url;
      }, target);
    }
    await new Promise((done) => setTimeout(done, 500));
    expect(app.page.url()).toBe('tastora://app/index.html');
    // A request outside the web root finds nothing.
    const escaped = await app.page.evaluate(
      () =>
        new Promise<number>((resolve) => {
          const request = new XMLHttpRequest();
          request.open('GET', 'tastora://app/%2e%2e/%2e%2e/package.json');
          request.onload = () => resolve(request.status);
          request.onerror = () => resolve(-1);
          request.send();
        }),
    );
    expect(escaped).toBe(-1);

    // The legal pages are the program's own and open in the window.
    await app.page.evaluate(() => document.querySelector<HTMLAnchorElement>('a[href="impressum.html"]')!.click());
    await app.page.waitForURL('tastora://app/impressum.html');
    expect(await app.page.title()).not.toBe('');
  });
});

describe('the page bridge', () => {
  it('answers alltag_config with the defaults, writes alltag.json on alltag_set_config and notifies the page', async () => {
    const { app } = await startAttached();
    expect(await invoke(app.page, 'alltag_config')).toEqual({ ok: true, value: DEFAULT_CONFIG });
    expect(existsSync(configFile(desk.home))).toBe(false); // nothing is written before the first change

    await app.page.evaluate(() => {
      const w = window as unknown as {
        statusEvents: unknown[];
        __TASTORA__: { listen(e: string, h: (x: unknown) => void): unknown };
      };
      w.statusEvents = [];
      w.__TASTORA__.listen('alltag-status', (event) => w.statusEvents.push(event));
    });
    const wanted = { ...DEFAULT_CONFIG, hints: 'off', excluded: ['notepad.exe'], autostart: true };
    expect(
      await invoke(app.page, 'alltag_set_config', {
        config: { hints: 'off', excluded: ['notepad.exe'], autostart: true },
      }),
    ).toEqual({
      ok: true,
      value: wanted,
    });
    await waitFor('alltag-status', () =>
      app.page.evaluate(() => (window as unknown as { statusEvents: unknown[] }).statusEvents.length === 1),
    );
    expect(await app.page.evaluate(() => (window as unknown as { statusEvents: unknown[] }).statusEvents)).toEqual([
      { payload: null },
    ]);
    expect(readFileSync(configFile(desk.home), 'utf8')).toBe(
      '{\n  "consent": false,\n  "consentAt": null,\n  "paused": false,\n  "hints": "off",\n' +
        '  "excluded": [\n    "notepad.exe"\n  ],\n  "autostart": true\n}',
    );
    // Start with login: a desktop entry that starts this very program minimised.
    const entry = readFileSync(join(desk.home, '.config/autostart/tastora.desktop'), 'utf8');
    expect(entry).toContain(`\nExec=${PROGRAM} --minimized\n`);

    expect(await invoke(app.page, 'alltag_set_config', { config: { autostart: false } })).toMatchObject({ ok: true });
    expect(existsSync(join(desk.home, '.config/autostart/tastora.desktop'))).toBe(false);
  });

  it('rejects malformed arguments and unknown commands with an error text and changes nothing', async () => {
    const { app } = await startAttached();
    await invoke(app.page, 'alltag_set_config', { config: { hints: 'every' } });
    const before = readFileSync(configFile(desk.home), 'utf8');
    const cases: Array<[string, unknown]> = [
      ['alltag_set_config', { config: { hints: 'manchmal' } }],
      ['alltag_set_config', { config: { consent: 'ja' } }],
      ['alltag_set_config', { config: { excluded: 'keepass.exe' } }],
      ['alltag_set_config', { config: 7 }],
      ['alltag_gibt_es_nicht', {}],
    ];
    for (const [command, args] of cases) {
      const reply = await invoke(app.page, command, args);
      expect(reply.ok, `${command} ${JSON.stringify(args)}`).toBe(false);
      expect(typeof reply.value).toBe('string');
      expect(reply.value as string).toContain(command);
    }
    expect(readFileSync(configFile(desk.home), 'utf8')).toBe(before);
    expect(await invoke(app.page, 'alltag_config')).toEqual({ ok: true, value: { ...DEFAULT_CONFIG, hints: 'every' } });
  });
});

describe('the command line', () => {
  it('answers --help and --version without a display, and refuses what it does not know', () => {
    const refusal = (what: string) => `tastora: ${what}\nMehr dazu: tastora --help\n`;
    const cases = [
      { args: ['--help'], status: 0, out: /^Aufruf: tastora \[--minimized\]\n[^]*TASTORA_WEB_ROOT/, err: '' },
      { args: ['--version'], status: 0, out: /^Tastora \d+\.\d+\.\d+\n$/, err: '' },
      // Differs from the flag only in letter case: said, instead of silently opening the window.
      { args: ['--MINIMIZED'], status: 2, out: /^$/, err: refusal('unbekannte Option „--MINIMIZED“') },
      {
        args: ['--minimized', 'notizen.txt'],
        status: 2,
        out: /^$/,
        err: refusal('unerwartetes Argument „notizen.txt“'),
      },
    ];
    for (const c of cases) {
      // No DISPLAY: had Qt or the engine started, the program could not have answered.
      const result = spawnSync(PROGRAM, c.args, {
        env: { PATH: process.env.PATH ?? '/usr/bin:/bin' },
        encoding: 'utf8',
        timeout: 30_000,
      });
      expect(result.status, c.args.join(' ')).toBe(c.status);
      expect(result.stdout, c.args.join(' ')).toMatch(c.out);
      expect(result.stderr, c.args.join(' ')).toBe(c.err);
    }
  });
});

describe('started as root', () => {
  const notice = 'Tastora läuft als root: die Sandbox der Web-Engine ist abgeschaltet.\n';

  it.skipIf(process.getuid?.() !== 0)(
    'switches the engine sandbox off by itself, says so once, and shows the first exercise',
    async () => {
      desk.home = makeHome();
      // Without any setting, as a new user's first start; with the sandbox already off nothing is said.
      for (const { env, notices } of [
        { env: {}, notices: 1 },
        { env: { QTWEBENGINE_DISABLE_SANDBOX: '1' }, notices: 0 },
      ]) {
        const run = await launch(desk.display, desk.home, { plain: true, env });
        desk.runs.push(run);
        const app = await attach(run);
        expect(run.stderr().split(notice).length - 1, JSON.stringify(env)).toBe(notices);
        await app.detach();
        expect(await run.stop()).toBe(0);
      }
    },
  );
});

describe('start, second start and closing', () => {
  it('"--minimized" without consent starts no web engine until a second start shows the window with its page', async () => {
    const first = await start(['--minimized']);
    // Nothing marks the end of a start that shows nothing; by then an engine would long be up.
    await new Promise((done) => setTimeout(done, 3000));
    expect(first.running()).toBe(true);
    expect(await engineRunning(first)).toBe(false);
    // Not even the engine's code is loaded: it would keep its tables and data resident all day.
    expect(engineLibrariesMapped(first)).toEqual([]);
    expect(mainWindows(first).filter((w) => w.viewable)).toEqual([]);

    const second = await start(['--minimized']);
    expect(await second.exited).toBe(0);
    await waitFor('Hauptfenster sichtbar', () => mainWindows(first).some((w) => w.viewable));
    const app = await attach(first); // the page loads and shows its first exercise
    desk.attached.push(app);
    expect(await exerciseText(app.page)).not.toBe('');
    expect(engineLibrariesMapped(first)).toEqual(
      expect.arrayContaining(['tastora-engine.so', expect.stringMatching(/^libQt6WebEngineCore\.so/)]),
    );
    // The second copy never started an engine or a window of its own.
    expect(desk.display.windows().filter((w) => w.pid === second.child.pid)).toEqual([]);
  });

  it('"--minimized" with consent (twice, beside Qt\'s own options) loads the page for the everyday mode but shows no window', async () => {
    desk.home = makeHome();
    mkdirSync(dirname(configFile(desk.home)), { recursive: true });
    writeFileSync(configFile(desk.home), JSON.stringify({ ...DEFAULT_CONFIG, consent: true }, null, 2));
    const run = await start(['-platform', 'xcb', '--minimized', '--minimized']);
    await attach(run).then((a) => desk.attached.push(a));
    expect(mainWindows(run).filter((w) => w.viewable)).toEqual([]);
  });

  it('closing the window with consent keeps the program in the background', async () => {
    desk.home = makeHome();
    mkdirSync(dirname(configFile(desk.home)), { recursive: true });
    writeFileSync(configFile(desk.home), JSON.stringify({ ...DEFAULT_CONFIG, consent: true }, null, 2));
    const run = await start();
    await attach(run).then((a) => desk.attached.push(a));
    const [window] = await waitFor(
      'Hauptfenster',
      () => mainWindows(run).filter((w) => w.viewable).length === 1 && mainWindows(run),
    );
    desk.display.close(window.id);
    await waitFor('Fenster versteckt', () => !mainWindows(run).some((w) => w.viewable));
    await new Promise((done) => setTimeout(done, 1000));
    expect(run.running()).toBe(true);
    // This system has no capture module: the start-up attempt is reported and the consent stays.
    expect(run.stderr()).toContain('Alltagsmodus: ');
    expect(JSON.parse(readFileSync(configFile(desk.home), 'utf8')).consent).toBe(true);
    expect(await run.stop()).toBe(0);
  });

  it('closing the window without consent ends the program with exit code 0', async () => {
    const run = await start();
    await attach(run).then((a) => desk.attached.push(a));
    const [window] = await waitFor(
      'Hauptfenster',
      () => mainWindows(run).filter((w) => w.viewable).length === 1 && mainWindows(run),
    );
    desk.display.close(window.id);
    expect(await run.exited).toBe(0);
    expect(run.stderr()).not.toContain('Tastora konnte nicht starten');
  });
});
