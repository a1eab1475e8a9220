// What the program trusts and what it checks, tried on the real program: the bridge only on the
// trainer page, the system opener only for a link the user clicked, a configuration file that can
// neither stall nor swell the start, and private files after a save.
import { execFileSync } from 'node:child_process';
import {
  chmodSync,
  existsSync,
  mkdirSync,
  readFileSync,
  statSync,
  symlinkSync,
  truncateSync,
  writeFileSync,
} from 'node:fs';
import { dirname, join } from 'node:path';
import { describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core-cdp';
import { attach, configFile, invoke, launch, makeHome, waitFor, type Attached, type Run } from './program';
import { useDisplay } from './use-display';

const desk = useDisplay();

async function startAttached(env: Record<string, string> = {}): Promise<{ run: Run; app: Attached }> {
  desk.home ||= makeHome();
  const run = await launch(desk.display, desk.home, { env });
  desk.runs.push(run);
  const app = await attach(run);
  desk.attached.push(app);
  return { run, app };
}

/** What the page can reach of the program: the bridge object, its invoke, the channel's transport. */
function reach(page: Page) {
  return page.evaluate(() => {
    const w = window as unknown as { __TASTORA__?: { invoke?: unknown }; qt?: { webChannelTransport?: unknown } };
    return {
      bridge: w.__TASTORA__ !== undefined,
      invoke: typeof w.__TASTORA__?.invoke === 'function',
      transport: w.qt?.webChannelTransport !== undefined,
    };
  });
}

/** A PATH whose xdg-open only writes down what it was asked to open. */
function fakeOpener(): { path: string; calls: () => string[] } {
  const dir = join(desk.home, 'bin');
  mkdirSync(dir, { recursive: true });
  const log = join(desk.home, 'geoeffnet.txt');
  writeFileSync(join(dir, 'xdg-open'), `#!/bin/sh\nprintf '%s\\n' "$*" >> '${log}'\n`, { mode: 0o755 });
  return {
    path: `${dir}:${process.env.PATH ?? '/usr/bin:/bin'}`,
    calls: () => (existsSync(log) ? readFileSync(log, 'utf8').split('\n').filter(Boolean) : []),
  };
}

describe('the bridge', () => {
  it('reaches the trainer page only, not the legal pages shown in the same window', async () => {
    const { app } = await startAttached();
    expect(await reach(app.page)).toEqual({ bridge: true, invoke: true, transport: true });

    for (const page of ['impressum.html', 'datenschutz.html', 'overlay.html']) {
      await app.page.evaluate((target) => (location.href = target), page);
      await app.page.waitForURL(`tastora://app/${page}`);
      await app.page.waitForLoadState('domcontentloaded');
      expect(await reach(app.page), page).toEqual({ bridge: false, invoke: false, transport: false });
    }

    // Back on the trainer, by the logo's link to the folder, everything is there again.
    await app.page.evaluate(() => (location.href = './'));
    await app.page.waitForURL('tastora://app/');
    await waitFor('Brücke', async () => (await reach(app.page)).invoke);
    expect((await invoke(app.page, 'alltag_config')).ok).toBe(true);
  });
});

describe('the system opener', () => {
  it('is never reached by a script or a form, only by a link the user clicks', async () => {
    desk.home ||= makeHome();
    const opener = fakeOpener();
    const { app } = await startAttached({ PATH: opener.path });

    // A timer long after the last input, and forms of both kinds with what was typed into them.
    await app.page.evaluate(() => {
      setTimeout(() => (location.href = 'https://example.org/zeitgeber'), 200);
    });
    await app.page.evaluate(() => {
      for (const method of ['get', 'post']) {
        const form = document.createElement('form');
        form.method = method;
        form.action = `https://example.org/formular-${method}`;
        const field = document.createElement('input');
        field.name = 'getippt';
        field.value = 'geheim';
        form.append(field);
        document.body.append(form);
        form.submit();
      }
    });
    await new Promise((done) => setTimeout(done, 2500));
    expect(opener.calls()).toEqual([]);
    expect(app.page.url()).toBe('tastora://app/index.html');

    // The control: a real click on the page's mail link reaches the opener.
    const box = await app.page.evaluate(() => {
      const link = document.querySelector<HTMLAnchorElement>('a[href^="mailto:"]')!;
      link.scrollIntoView({ block: 'center' });
      const r = link.getBoundingClientRect();
      return { x: r.x + r.width / 2, y: r.y + r.height / 2, scale: window.devicePixelRatio };
    });
    const main = desk.display.allWindows().find((w) => w.viewable && w.title === 'Tastora' && w.width > 300)!;
    const env = { ...process.env, DISPLAY: desk.display.name };
    const x = Math.round(main.x + box.x * box.scale);
    const y = Math.round(main.y + box.y * box.scale);
    execFileSync('xdotool', ['mousemove', String(x), String(y), 'click', '1'], { env });
    const calls = await waitFor('Aufruf von xdg-open', () => opener.calls().length > 0 && opener.calls());
    expect(calls).toHaveLength(1);
    expect(calls[0]).toMatch(/^mailto:/);
  });
});

describe('alltag.json at start', () => {
  const cases: Array<[string, (file: string) => void]> = [
    ['a link to /dev/zero', (file) => symlinkSync('/dev/zero', file)],
    ['a FIFO', (file) => execFileSync('mkfifo', [file])],
    [
      'a 3 GB sparse file',
      (file) => {
        writeFileSync(file, '{}');
        truncateSync(file, 3 * 1024 ** 3);
      },
    ],
    ['a folder', (file) => mkdirSync(file)],
  ];
  it.each(cases)(
    'as %s: the trainer shows within seconds with the defaults, and memory stays small',
    async (_, arrange) => {
      desk.home = makeHome();
      mkdirSync(dirname(configFile(desk.home)), { recursive: true });
      arrange(configFile(desk.home));
      const started = Date.now();
      const { run, app } = await startAttached();
      expect(Date.now() - started).toBeLessThan(30_000);
      expect((await invoke(app.page, 'alltag_config')).value).toMatchObject({ consent: false, hints: 'perMinute' });
      expect(run.stderr()).toContain('alltag.json ');
      expect(run.stderr()).toContain(' und wird nicht gelesen; es gelten die Voreinstellungen.');
      // The peak of the program's own process, engine processes aside.
      const peak = Number(/VmHWM:\s+(\d+) kB/.exec(readFileSync(`/proc/${run.child.pid}/status`, 'utf8'))![1]);
      expect(peak).toBeLessThan(400 * 1024);
    },
  );
});

describe('files after a save', () => {
  it('keeps alltag.json private to the user, also where an older version left it open', async () => {
    desk.home = makeHome();
    const file = configFile(desk.home);
    mkdirSync(dirname(file), { recursive: true, mode: 0o755 });
    chmodSync(dirname(file), 0o755);
    writeFileSync(file, '{"consent":false}', { mode: 0o644 });
    chmodSync(file, 0o644);
    const { app } = await startAttached();
    expect(await invoke(app.page, 'alltag_set_config', { config: { hints: 'off' } })).toMatchObject({ ok: true });
    expect(statSync(file).mode & 0o777).toBe(0o600);
    expect(statSync(dirname(file)).mode & 0o777).toBe(0o700);
  });
});
