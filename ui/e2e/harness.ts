// Browser-test harness for the trainer page: serves the built page, drives Debian's chromium with
// real key presses (through the shared key module), and types the exercises it shows.
//
// Typical use in a test file (`useHarness` starts and closes it around the file's tests):
//
//   const harness = useHarness();                   // top level: build check, server, browser
//   const { page } = await harness.openTrainer();   // per test: fresh context, page loaded
//   await typeExercise(page);                       // types the shown exercise correctly
//
// The benchmarks call `startHarness` and `openTrainer` themselves and close the harness when done.
//
// The page must have been built beforehand with `npm run build`.
import { spawn, type ChildProcess } from 'node:child_process';
import { existsSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium, type Browser, type BrowserContext, type BrowserContextOptions, type Page } from 'playwright-core';
import { exerciseReady, readExercise } from './in-page';
import * as keys from './keys';

/** Repository root. */
export const ROOT = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
export const DIST_INDEX = join(ROOT, 'ui/dist/index.html');

/** Switches for Debian's chromium as root in a container; quiet, no network side traffic. */
export const CHROMIUM_ARGS: readonly string[] = [
  '--no-sandbox',
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
];
export const CHROMIUM_PATH = '/usr/bin/chromium';

/** Throws a clear message when the page has not been built. */
export function assertBuilt(): void {
  if (!existsSync(DIST_INDEX)) {
    throw new Error(`${DIST_INDEX} fehlt: erst "npm run build" ausführen, dann die Browser-Tests.`);
  }
}

export interface StaticServer {
  /** Base address with a trailing slash, e.g. http://127.0.0.1:41234/ */
  readonly url: string;
  close(): Promise<void>;
}

/** Starts `node scripts/serve.mjs 0` (free port) and resolves with the address it prints. */
export function startServer(): Promise<StaticServer> {
  const child: ChildProcess = spawn(process.execPath, [join(ROOT, 'scripts/serve.mjs'), '0'], {
    cwd: ROOT,
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  // A test process that dies without its clean-up must not leave the server behind.
  const killOnExit = () => child.kill();
  process.once('exit', killOnExit);
  child.once('exit', () => process.removeListener('exit', killOnExit));
  return new Promise((resolveServer, reject) => {
    let out = '';
    const timer = setTimeout(() => fail(new Error(`Server meldete keine Adresse: ${out}`)), 10_000);
    function fail(error: Error): void {
      clearTimeout(timer);
      child.kill();
      reject(error);
    }
    child.once('error', fail);
    child.once('exit', (code) => fail(new Error(`Server endete mit ${code}: ${out}`)));
    child.stderr?.on('data', (chunk: Buffer) => (out += chunk.toString()));
    child.stdout?.on('data', (chunk: Buffer) => {
      out += chunk.toString();
      const match = /http:\/\/127\.0\.0\.1:\d+\//.exec(out);
      if (!match) return;
      clearTimeout(timer);
      child.removeAllListeners('exit');
      resolveServer({
        url: match[0],
        close: () =>
          new Promise<void>((done) => {
            if (child.exitCode !== null) return done();
            child.once('exit', () => done());
            child.kill();
          }),
      });
    });
  });
}

/** Launches Debian's chromium headless with the switches above. */
export function launchBrowser(): Promise<Browser> {
  return chromium.launch({ executablePath: CHROMIUM_PATH, args: [...CHROMIUM_ARGS] });
}

export interface Harness {
  readonly browser: Browser;
  readonly server: StaticServer;
  /** Base address of the served page, with a trailing slash. */
  readonly url: string;
  close(): Promise<void>;
}

/** Build check, static server and browser in one; call once per test file (beforeAll). */
export async function startHarness(): Promise<Harness> {
  assertBuilt();
  const server = await startServer();
  let browser: Browser;
  try {
    browser = await launchBrowser();
  } catch (error) {
    await server.close();
    throw error;
  }
  return {
    browser,
    server,
    url: server.url,
    close: async () => {
      await browser.close().catch(() => undefined);
      await server.close();
    },
  };
}

export interface OpenOptions {
  /** Query string appended to the page address, without "?" (e.g. "bench"). */
  query?: string;
  /**
   * Installs playwright's fake clock before the page loads (Date, timers and performance.now),
   * starting at this wall time. Time then runs on until `page.clock.pauseAt` / `runFor` are used.
   */
  clockAt?: Date | number | string;
  /** Runs in the page before its own script (e.g. seeding localStorage). */
  initScript?: string;
  /** Waits for the first exercise; default true. */
  waitForExercise?: boolean;
  /** More options of the browser context: window size, zoom, reduced motion. */
  context?: BrowserContextOptions;
}

export interface Trainer {
  readonly context: BrowserContext;
  readonly page: Page;
  /** Lines the page wrote to the console and uncaught page errors, for assertions and diagnosis. */
  readonly console: string[];
}

/** A fresh context (empty storage) with the trainer page loaded; close `context` when done. */
export async function openTrainer(harness: Harness, options: OpenOptions = {}): Promise<Trainer> {
  const context = await harness.browser.newContext({
    locale: 'de-DE',
    timezoneId: 'Europe/Berlin',
    ...options.context,
  });
  if (options.clockAt !== undefined) await context.clock.install({ time: options.clockAt });
  if (options.initScript) await context.addInitScript(options.initScript);
  const page = await context.newPage();
  const lines: string[] = [];
  page.on('console', (message) => lines.push(`${message.type()}: ${message.text()}`));
  page.on('pageerror', (error) => lines.push(`pageerror: ${error.message}`));
  await page.goto(harness.url + (options.query ? `?${options.query}` : ''));
  if (options.waitForExercise !== false) {
    await waitForExercise(page);
    // The parts after the first exercise come a frame later and fill their lists and status lines
    // once. A test that pauses the fake clock next would otherwise have them arrive in its middle.
    if (options.clockAt !== undefined) {
      await page.waitForFunction(() => (document.getElementById('verwechslungen')?.childElementCount ?? 0) > 0);
    }
  }
  return { context, page, console: lines };
}

/**
 * Waits until start-up is through: an exercise is shown and the text element has the keyboard
 * focus (the last start-up step), so key presses reach it.
 */
export async function waitForExercise(page: Page): Promise<void> {
  await page.waitForFunction(exerciseReady, undefined, { polling: 20 });
}

/** The current exercise text, read from the character elements. */
export async function exerciseText(page: Page): Promise<string> {
  return (await page.evaluate(readExercise)).text;
}

/** Index of the character element marked as current, or -1 when none is (run finished). */
export async function cursorIndex(page: Page): Promise<number> {
  return (await page.evaluate(readExercise)).cursor;
}

/** Text of an element by id, trimmed; "" when absent. */
export async function textOf(page: Page, id: string): Promise<string> {
  return page.evaluate((elementId) => document.getElementById(elementId)?.textContent?.trim() ?? '', id);
}

// One protocol session per page: opening one per key press would cost more than the press.
const sessions = new WeakMap<Page, Promise<keys.Send>>();
function sendTo(page: Page): Promise<keys.Send> {
  let send = sessions.get(page);
  if (!send) {
    send = page.context().newCDPSession(page).then(keys.sendOver);
    sessions.set(page, send);
  }
  return send;
}

/**
 * Presses one key with an explicit `key` and `code`, Shift held around it when asked: characters
 * of any layout (ä, ö, ü, ß), dead keys ('Dead'), Backspace, Enter. Keydown, keyup and the default
 * action are real.
 */
export async function pressKey(page: Page, press: keys.KeyPress): Promise<void> {
  await keys.pressKey(await sendTo(page), press);
}

/**
 * Presses the key that produces `char` on the layout, with Shift for the Shift level; the event's
 * `key` is the character itself, so the press is right in physical and in system mode. Throws for
 * characters on no key and for AltGr characters.
 */
export async function pressChar(page: Page, char: string, layoutId = 'qwertz-de'): Promise<void> {
  await pressKey(page, keys.pressFor(char, layoutId));
}

/** Presses the keys that type `text` on the layout in physical mode. */
export async function typeChars(page: Page, text: string, layoutId = 'qwertz-de', stepMs?: number): Promise<void> {
  for (const char of text) {
    if (stepMs !== undefined) await page.clock.runFor(stepMs);
    await pressChar(page, char, layoutId);
  }
}

export interface TypeOptions {
  /** Layout the page uses (physical mode); default: the page's layout select. */
  layoutId?: string;
  /** With a paused fake clock: advance it by this many ms before each key, for steady intervals. */
  stepMs?: number;
  /** Stop after this many characters (default: the whole rest of the text). */
  count?: number;
}

/** Types the shown exercise correctly from the cursor on, in physical mode; returns the text. */
export async function typeExercise(page: Page, options: TypeOptions = {}): Promise<string> {
  const { text, cursor } = await page.evaluate(readExercise);
  const start = Math.max(0, cursor);
  const layoutId = options.layoutId ?? (await page.inputValue('#layout'));
  const end = options.count === undefined ? text.length : Math.min(text.length, start + options.count);
  await typeChars(page, text.slice(start, end), layoutId, options.stepMs);
  return text;
}

/**
 * A character that is surely wrong at `expected` and typeable on the layout's home row without
 * modifiers, for deliberate errors.
 */
export function wrongCharFor(expected: string): string {
  return expected === 'j' ? 'k' : 'j';
}
