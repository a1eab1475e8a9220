// Harness for the desktop program: an Xvfb of its own, the real program with a temporary home,
// the DevTools protocol to drive its page, and the X window list to see what is on screen.
//
//   const x = await startDisplay();                 // beforeAll
//   const home = makeHome();                        // per test: empty user folders
//   const run = launch(x, home);                    // starts build/shell/tastora
//   const page = await attach(run);                 // the trainer page, exercise shown
//   await run.stop();                               // SIGTERM, waits for the exit
//
// The program must have been built (cmake --build --preset default) and the page too (npm run build).
import { execFileSync, spawn, type ChildProcess } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium, type Browser, type CDPSession, type Page } from 'playwright-core-cdp';
import { exerciseReady, readExercise } from '../in-page';
import * as keys from '../keys';

export const ROOT = resolve(dirname(fileURLToPath(import.meta.url)), '../../..');
/** The program under test: the default build's, or TASTORA_PROGRAM when set. */
export const PROGRAM = process.env.TASTORA_PROGRAM ?? join(ROOT, 'build/shell/tastora');
const WEB_ROOT = join(ROOT, 'ui/dist');
/** The window lister and screen grabber (tests/x11/tools/xwin.c), built with the C++ tests. */
export const XWIN = process.env.TASTORA_XWIN ?? join(ROOT, 'build/tests/x11/tastora-xwin');

/** Throws a clear message when the program or the page has not been built. */
export function assertBuilt(): void {
  if (!existsSync(PROGRAM))
    throw new Error(`${PROGRAM} fehlt: erst "cmake --preset default && cmake --build --preset default".`);
  if (!existsSync(XWIN))
    throw new Error(`${XWIN} fehlt: erst "cmake --preset default && cmake --build --preset default".`);
  if (!existsSync(join(WEB_ROOT, 'index.html'))) throw new Error(`${WEB_ROOT}/index.html fehlt: erst "npm run build".`);
}

function sleep(ms: number): Promise<void> {
  return new Promise((done) => setTimeout(done, ms));
}

/** Polls `check` until it returns a value other than undefined/false, or fails after `timeoutMs`. */
export async function waitFor<T>(
  what: string,
  check: () => T | undefined | false | Promise<T | undefined | false>,
  timeoutMs = 15_000,
): Promise<T> {
  const end = Date.now() + timeoutMs;
  for (;;) {
    const value = await check();
    if (value !== undefined && value !== false) return value;
    if (Date.now() > end) throw new Error(`Zeitüberschreitung: ${what}`);
    await sleep(50);
  }
}

export interface Display {
  /** e.g. ":93" */
  readonly name: string;
  /** Top-level windows of the X server that a window manager would manage. */
  windows(): XWindow[];
  /** All top-level windows, override-redirect ones included, with geometry and shapes. */
  allWindows(): XWindowDetails[];
  /** What the screen shows in a rectangle, as X draws it. */
  shot(x: number, y: number, width: number, height: number): Picture;
  /** Sends a window manager's close request to a window. */
  close(windowId: string): void;
  stop(): Promise<void>;
}

export interface XWindow {
  id: string;
  viewable: boolean;
  pid: number;
  title: string;
}

export interface Picture {
  width: number;
  height: number;
  /** [red, green, blue] at a point relative to the picture. */
  rgb(x: number, y: number): [number, number, number];
}

export interface XWindowDetails extends XWindow {
  /** Unmanaged: no window manager frames, moves or raises it. */
  overrideRedirect: boolean;
  x: number;
  y: number;
  width: number;
  height: number;
  /** Rectangles of the input shape; 0 means clicks pass through the window. */
  inputRects: number;
  /** Bounding box of the visible shape, relative to the window: [x, y, width, height]. */
  shape: [number, number, number, number];
}

/** Starts Xvfb on a free display number. */
export async function startDisplay(): Promise<Display> {
  for (let attempt = 0; attempt < 20; attempt++) {
    const number = 80 + Math.floor(Math.random() * 400);
    if (existsSync(`/tmp/.X11-unix/X${number}`) || existsSync(`/tmp/.X${number}-lock`)) continue;
    const server = spawn('Xvfb', [`:${number}`, '-screen', '0', '1280x1024x24', '-nolisten', 'tcp'], {
      stdio: 'ignore',
    });
    const ready = await waitFor(
      `Xvfb :${number}`,
      () => existsSync(`/tmp/.X11-unix/X${number}`) || server.exitCode !== null,
      10_000,
    );
    if (!ready || server.exitCode !== null) continue;
    return displayOn(`:${number}`, async () => {
      server.kill('SIGTERM');
      await waitFor('Xvfb endet', () => server.exitCode !== null || server.signalCode !== null, 10_000);
    });
  }
  throw new Error('Kein freier X-Bildschirm gefunden');
}

/** Window lists, pictures and close requests on a running X server; `stopServer` ends that server. */
export function displayOn(name: string, stopServer: () => Promise<void>): Display {
  const helperDir = mkdtempSync(join(tmpdir(), 'tastora-xwin-'));
  const xwin = XWIN;
  const env = { ...process.env, DISPLAY: name };
  return {
    name,
    windows: () =>
      execFileSync(xwin, ['list'], { env, encoding: 'utf8' })
        .split('\n')
        .filter(Boolean)
        .map((line) => {
          const [id, viewable, pid, ...title] = line.split(' ');
          return { id, viewable: viewable === '1', pid: Number(pid), title: title.join(' ') };
        }),
    allWindows: () =>
      execFileSync(xwin, ['windows'], { env, encoding: 'utf8' })
        .split('\n')
        .filter(Boolean)
        .map((line) => {
          const [id, viewable, pid, override, x, y, width, height, input, shape, ...title] = line.split(' ');
          return {
            id,
            viewable: viewable === '1',
            pid: Number(pid),
            overrideRedirect: override === '1',
            x: Number(x),
            y: Number(y),
            width: Number(width),
            height: Number(height),
            inputRects: Number(input),
            shape: shape.split(',').map(Number) as [number, number, number, number],
            title: title.join(' '),
          };
        }),
    shot: (x, y, width, height) => {
      const file = join(helperDir, 'shot.ppm');
      execFileSync(xwin, ['shot', file, String(x), String(y), String(width), String(height)], { env });
      // "P6\n<width> <height>\n255\n" and then three bytes a pixel.
      const data = readFileSync(file);
      let offset = 0;
      for (let lines = 0; lines < 3; offset++) if (data[offset] === 0x0a) lines++;
      return {
        width,
        height,
        rgb: (px, py) => {
          const at = offset + (py * width + px) * 3;
          return [data[at], data[at + 1], data[at + 2]];
        },
      };
    },
    close: (windowId) => {
      execFileSync(xwin, ['close', windowId], { env });
    },
    stop: async () => {
      await stopServer();
      rmSync(helperDir, { recursive: true, force: true });
    },
  };
}

/** An empty home with the folders the program uses; removed by `removeHome`. */
export function makeHome(): string {
  const home = mkdtempSync(join(tmpdir(), 'tastora-home-'));
  mkdirSync(join(home, 'run'), { mode: 0o700 });
  return home;
}

export function removeHome(home: string): void {
  rmSync(home, { recursive: true, force: true });
}

/** The twelve programs excluded when nothing else is configured. */
export const DEFAULT_EXCLUDED = [
  'keepass.exe',
  'keepassxc.exe',
  'bitwarden.exe',
  '1password.exe',
  'enpass.exe',
  'dashlane.exe',
  'nordpass.exe',
  'proton pass.exe',
  'roboform.exe',
  'starmoney.exe',
  'banking4.exe',
  'moneymoney.exe',
];
/** alltag.json as the service writes it when nothing has been changed. */
export const DEFAULT_CONFIG = {
  consent: false,
  consentAt: null,
  paused: false,
  hints: 'perMinute',
  excluded: DEFAULT_EXCLUDED,
  autostart: false,
};

export function configFile(home: string): string {
  return join(home, '.config/tastora/alltag.json');
}

function freePort(): Promise<number> {
  return new Promise((done, fail) => {
    const server = createServer();
    server.once('error', fail);
    server.listen(0, '127.0.0.1', () => {
      const address = server.address();
      const port = typeof address === 'object' && address ? address.port : 0;
      server.close(() => done(port));
    });
  });
}

export interface Run {
  readonly child: ChildProcess;
  readonly port: number;
  /** Everything the program wrote to standard error so far. */
  stderr(): string;
  /** Resolves with the exit code (or the signal name). */
  readonly exited: Promise<number | string>;
  running(): boolean;
  /** Clean end: SIGTERM to the program, then waits for its exit code. */
  stop(): Promise<number | string>;
}

export interface LaunchOptions {
  args?: string[];
  env?: Record<string, string>;
  /**
   * Only what a user's session has (PATH, HOME, XDG_RUNTIME_DIR, DISPLAY, LANG) and the DevTools
   * port: no sandbox switch, no engine flags, no pages folder. The program must find everything itself.
   */
  plain?: boolean;
}

/** Starts the program on the display with the home's folders and the DevTools port open. */
export async function launch(display: Display, home: string, options: LaunchOptions = {}): Promise<Run> {
  const port = await freePort();
  const session = {
    PATH: process.env.PATH ?? '/usr/bin:/bin',
    HOME: home,
    XDG_RUNTIME_DIR: join(home, 'run'),
    DISPLAY: display.name,
    LANG: 'C.UTF-8',
    QTWEBENGINE_REMOTE_DEBUGGING: `127.0.0.1:${port}`,
  };
  const testSettings = {
    TASTORA_WEB_ROOT: WEB_ROOT,
    QTWEBENGINE_DISABLE_SANDBOX: '1',
    QTWEBENGINE_CHROMIUM_FLAGS: '--disable-gpu',
    QT_LOGGING_RULES: 'qt.webenginecontext.info=false',
  };
  const child = spawn(PROGRAM, options.args ?? [], {
    env: { ...session, ...(options.plain ? {} : testSettings), ...options.env },
    stdio: ['ignore', 'ignore', 'pipe'],
  });
  let stderr = '';
  child.stderr?.on('data', (chunk: Buffer) => (stderr += chunk.toString()));
  const exited = new Promise<number | string>((done) => {
    child.once('exit', (code, signal) => done(code ?? signal ?? 'unbekannt'));
  });
  const running = () => child.exitCode === null && child.signalCode === null;
  return {
    child,
    port,
    stderr: () => stderr,
    exited,
    running,
    stop: async () => {
      if (running()) child.kill('SIGTERM');
      return exited;
    },
  };
}

/**
 * Whether the web engine runs in the program: its DevTools port answers, or it has started engine
 * processes of its own (the test settings run them without a zygote, as direct children).
 */
export async function engineRunning(run: Run): Promise<boolean> {
  const children = readdirSync('/proc').filter((entry) => {
    if (!/^\d+$/.test(entry)) return false;
    try {
      // comm may hold spaces and parentheses; the fields after its closing parenthesis do not.
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      return Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]) === run.child.pid;
    } catch {
      return false; // ended meanwhile
    }
  });
  if (children.length > 0) return true;
  return fetch(`http://127.0.0.1:${run.port}/json/version`).then(
    (r) => r.ok,
    () => false,
  );
}

/**
 * The libraries of the web engine and its companions (Qt Quick, QML, the web channel) that the
 * program has mapped, by file name. The program loads them with its engine module only when a page
 * is first needed, so a start that shows nothing maps none of them.
 */
export function engineLibrariesMapped(run: Run): string[] {
  const maps = readFileSync(`/proc/${run.child.pid}/maps`, 'utf8');
  const names = new Set<string>();
  for (const line of maps.split('\n')) {
    const file = line.slice(line.lastIndexOf('/') + 1);
    if (/^(libQt6(WebEngine|Quick|Qml|WebChannel)\w*\.so|tastora-engine\.so)/.test(file)) names.add(file);
  }
  return [...names].sort();
}

export interface Attached {
  readonly browser: Browser;
  readonly page: Page;
  readonly session: CDPSession;
  detach(): Promise<void>;
}

/**
 * Connects over the DevTools protocol and waits until the trainer shows its first exercise;
 * `exercise: false` returns as soon as the trainer page exists.
 */
export async function attach(run: Run, { exercise = true } = {}): Promise<Attached> {
  const url = `http://127.0.0.1:${run.port}`;
  await waitFor('DevTools-Anschluss', async () => {
    if (!run.running()) throw new Error(`Programm endete: ${run.stderr()}`);
    return fetch(`${url}/json/version`).then(
      (r) => r.ok,
      () => false,
    );
  });
  // noDefaults: the program's engine is older than the one playwright's defaults assume, and the
  // option is not in the typings.
  const connect: (endpoint: string, options: object) => Promise<Browser> = chromium.connectOverCDP.bind(chromium);
  const browser = await connect(url, { noDefaults: true });
  const page = await waitFor('Trainerseite', () =>
    browser
      .contexts()
      .flatMap((context) => context.pages())
      .find((p) => p.url().endsWith('/index.html')),
  );
  if (exercise) await waitForExercise(page);
  const session = await page.context().newCDPSession(page);
  return {
    browser,
    page,
    session,
    // Closing a browser attached over CDP only disconnects; the program runs on.
    detach: () => browser.close(),
  };
}

/** Waits until the page has shown its first exercise and focused it. */
export async function waitForExercise(page: Page): Promise<void> {
  await page.waitForFunction(exerciseReady, undefined, { polling: 20, timeout: 20_000 });
}

/** Calls a service command from the page; the result or the error text, never a rejection. */
export function invoke(page: Page, command: string, args?: unknown): Promise<{ ok: boolean; value: unknown }> {
  return page.evaluate(
    ([name, argument]) =>
      (window as unknown as { __TASTORA__: { invoke(c: string, a?: unknown): Promise<unknown> } }).__TASTORA__
        .invoke(name as string, argument)
        .then(
          (value) => ({ ok: true, value }),
          (error: unknown) => ({ ok: false, value: error }),
        ),
    [command, args] as const,
  );
}

/** The current exercise text, read from the character elements. */
export async function exerciseText(page: Page): Promise<string> {
  return (await page.evaluate(readExercise)).text;
}

/** Presses one key with explicit `code` and `key` (ä, ö, ü, ß included), with Shift when asked. */
export function pressKey(session: CDPSession, code: string, key: string, shift = false): Promise<void> {
  return keys.pressKey(keys.sendOver(session), { code, key, shift });
}

/** Types `text` on the German layout: each character through the key that produces it. */
export function typeText(session: CDPSession, text: string): Promise<void> {
  return keys.typeText(keys.sendOver(session), text, 'qwertz-de');
}
