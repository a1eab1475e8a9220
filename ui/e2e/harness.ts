// Browser-test harness for the trainer page: serves the built page, drives Debian's chromium with
// real key presses, and types exercises by mapping characters to keys through the core's layouts.
//
// Typical use in a test file:
//
//   const h = await startHarness();                 // beforeAll: build check, server, browser
//   const { page, context } = await openTrainer(h);  // per test: fresh context, page loaded
//   await typeExercise(page);                        // types the shown exercise correctly
//   await h.close();                                 // afterAll
//
// The page must have been built beforehand with `npm run build`.
import { spawn, type ChildProcess } from 'node:child_process';
import { existsSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium, type Browser, type BrowserContext, type CDPSession, type Page } from 'playwright-core';
import { keyForChar, layoutById } from '../src/core/layouts';
import { exerciseReady } from './in-page';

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
}

export interface Trainer {
  readonly context: BrowserContext;
  readonly page: Page;
  /** Lines the page wrote to the console and uncaught page errors, for assertions and diagnosis. */
  readonly console: string[];
}

/** A fresh context (empty storage) with the trainer page loaded; close `context` when done. */
export async function openTrainer(harness: Harness, options: OpenOptions = {}): Promise<Trainer> {
  const context = await harness.browser.newContext({ locale: 'de-DE', timezoneId: 'Europe/Berlin' });
  if (options.clockAt !== undefined) await context.clock.install({ time: options.clockAt });
  if (options.initScript) await context.addInitScript(options.initScript);
  const page = await context.newPage();
  const lines: string[] = [];
  page.on('console', (message) => lines.push(`${message.type()}: ${message.text()}`));
  page.on('pageerror', (error) => lines.push(`pageerror: ${error.message}`));
  await page.goto(harness.url + (options.query ? `?${options.query}` : ''));
  if (options.waitForExercise !== false) await waitForExercise(page);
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
export function exerciseText(page: Page): Promise<string> {
  return page.evaluate(() =>
    Array.from(document.getElementById('text')?.children ?? [], (el) => el.textContent ?? '').join(''),
  );
}

/** Index of the character element marked as current, or -1 when none is (run finished). */
export function cursorIndex(page: Page): Promise<number> {
  return page.evaluate(() =>
    Array.from(document.getElementById('text')?.children ?? []).findIndex((el) => el.classList.contains('cur')),
  );
}

/** Text of an element by id, trimmed; "" when absent. */
export async function textOf(page: Page, id: string): Promise<string> {
  return page.evaluate((elementId) => document.getElementById(elementId)?.textContent?.trim() ?? '', id);
}

/**
 * Presses a key by its `code` name, optionally with modifiers: 'KeyA', 'Shift+KeyH', 'Space',
 * 'Shift+Space', 'Backspace'. Goes through playwright's keyboard, so keydown, keyup and the
 * default action are real.
 */
export async function press(page: Page, keys: string): Promise<void> {
  await page.keyboard.press(keys);
}

export interface RawKey {
  /** KeyboardEvent.code, e.g. 'Quote'. */
  code: string;
  /** KeyboardEvent.key, e.g. 'ä', 'Dead'. */
  key: string;
  shift?: boolean;
}

// Windows virtual key codes for the keys that playwright's keyboard cannot name on a German
// layout; chromium needs one for a believable event.
const VIRTUAL_KEYS: Record<string, number> = {
  Quote: 0xde,
  Semicolon: 0xba,
  BracketLeft: 0xdb,
  BracketRight: 0xdd,
  Minus: 0xbd,
  Equal: 0xbb,
  Backquote: 0xc0,
  IntlBackslash: 0xe2,
};

/**
 * Presses a key through the DevTools protocol with an explicit `key` and `code`, for keys
 * playwright's keyboard cannot produce (ä, ö, ü, ß, dead keys). There is no AltGraph modifier
 * in the protocol.
 */
export async function pressRaw(page: Page, raw: RawKey): Promise<void> {
  const session = await cdpSession(page);
  const modifiers = raw.shift ? 8 : 0;
  const printable = raw.key.length === 1;
  const vk = VIRTUAL_KEYS[raw.code] ?? (/^Key[A-Z]$/.test(raw.code) ? raw.code.charCodeAt(3) : 0);
  const base = { code: raw.code, key: raw.key, modifiers, windowsVirtualKeyCode: vk, nativeVirtualKeyCode: vk };
  await session.send('Input.dispatchKeyEvent', {
    type: printable ? 'keyDown' : 'rawKeyDown',
    ...base,
    ...(printable ? { text: raw.key, unmodifiedText: raw.key } : {}),
  });
  await session.send('Input.dispatchKeyEvent', { type: 'keyUp', ...base });
}

// One protocol session per page: opening one per key press would cost more than the press.
const sessions = new WeakMap<Page, Promise<CDPSession>>();
function cdpSession(page: Page): Promise<CDPSession> {
  let session = sessions.get(page);
  if (!session) {
    session = page.context().newCDPSession(page);
    sessions.set(page, session);
  }
  return session;
}

/**
 * Presses the key that produces `char` on the layout: the character's key found by `keyForChar`,
 * with Shift for the Shift level. The event carries `key` = the character itself, so the same press
 * is right in physical and in system mode. Letter keys whose US letter is the character, and the
 * blank, go through playwright's keyboard; all others (ä, ö, ü, ß, z/y on QWERTZ, punctuation)
 * through the protocol. Throws for characters on no key and for AltGr characters (no AltGraph
 * modifier through either route).
 */
export async function pressChar(page: Page, char: string, layoutId = 'qwertz-de'): Promise<void> {
  const location = keyForChar(char, layoutById(layoutId));
  if (!location) throw new Error(`Keine Taste für ${JSON.stringify(char)} in ${layoutId}`);
  if (location.level === 'altgr') throw new Error(`AltGr-Zeichen ${JSON.stringify(char)} nicht tippbar`);
  const shift = location.level === 'shift';
  const usLetter = /^Key([A-Z])$/.exec(location.code)?.[1];
  if (location.code === 'Space' || (usLetter && (shift ? usLetter : usLetter.toLowerCase()) === char)) {
    await page.keyboard.press(shift ? `Shift+${location.code}` : location.code);
  } else {
    await pressRaw(page, { code: location.code, key: char, shift });
  }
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
  const text = await exerciseText(page);
  const start = Math.max(0, await cursorIndex(page));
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
