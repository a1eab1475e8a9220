// Harness for the everyday mode on X11: a desktop session of its own (scripts/x11-session: Xvfb
// with the German keymap, openbox, session and accessibility bus), the GTK test program with its
// four text fields, and input injected by keycode through XTest.
//
//   const x = await startX11Session();             // beforeAll; a Display for launch()
//   const fields = await startFields(x);           // the GTK window
//   await fields.focus('normal');
//   inject(x, 'tap 38');                            // KeyA
//
// The test tools are built with the C++ tests (cmake --build --preset default).
import { execFileSync, spawn, type ChildProcess } from 'node:child_process';
import { existsSync, readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { createInterface } from 'node:readline';
import { ROOT, displayOn, waitFor, type Display } from './program';

const TOOLS = join(process.env.TASTORA_BUILD_DIR ?? join(ROOT, 'build'), 'tests/x11');
const XINJECT = join(TOOLS, 'tastora-xinject');
const GTK_FIELDS = join(TOOLS, 'tastora-gtk-fields');

/** X keycodes (evdev code + 8) of the keys the tests press. */
export const KEYCODE = {
  KeyA: 38,
  KeyD: 40,
  KeyQ: 24,
  KeyP: 33,
  Digit2: 11,
  BracketLeft: 34,
  Semicolon: 47,
  Backspace: 22,
  Escape: 9,
  ShiftLeft: 50,
  ControlLeft: 37,
  AltLeft: 64,
  AltRight: 108,
  CapsLock: 66,
} as const;

export interface X11Session extends Display {
  /** DISPLAY, DBUS_SESSION_BUS_ADDRESS and XDG_RUNTIME_DIR of the session, for launch(). */
  readonly env: Record<string, string>;
}

export function assertToolsBuilt(): void {
  for (const tool of [XINJECT, GTK_FIELDS]) {
    if (!existsSync(tool)) throw new Error(`${tool} fehlt: erst "cmake --build --preset default".`);
  }
}

/** Starts scripts/x11-session and keeps it until `stop()`. */
export async function startX11Session(): Promise<X11Session> {
  const child = spawn(join(ROOT, 'scripts/x11-session'), ['--print-env'], { stdio: ['pipe', 'pipe', 'inherit'] });
  const env: Record<string, string> = {};
  const lines = createInterface({ input: child.stdout! });
  await new Promise<void>((done, fail) => {
    child.once('exit', (code) => fail(new Error(`x11-session endete mit ${code}`)));
    lines.on('line', (line) => {
      if (line === 'ready') done();
      const cut = line.indexOf('=');
      if (cut > 0) env[line.slice(0, cut)] = line.slice(cut + 1);
    });
  });
  const ended = new Promise<void>((done) => child.once('exit', () => done()));
  const display = displayOn(env.DISPLAY, async () => {
    child.stdin!.end();
    await ended;
  });
  return { ...display, env };
}

/** Runs the XTest tool with these steps ("tap 38", "down 50", "click 1", "move X Y", "sleep MS"). */
export function inject(session: X11Session, steps: string): void {
  execFileSync(XINJECT, steps.split(' '), { env: { ...process.env, ...session.env } });
}

/**
 * Sets the session's keyboard map as a user's setup would ("de", "neo"); `setKeymap(x, 'de')` is
 * the map the session starts with.
 */
export function setKeymap(session: X11Session, layout: string, variant = ''): void {
  execFileSync('setxkbmap', ['-layout', layout, '-variant', variant, '-option', ''], {
    env: { ...process.env, ...session.env },
  });
}

/** How many X connections a process holds. */
export function xConnections(session: X11Session, pid: number): number {
  return Number(
    execFileSync(XINJECT, ['clients', String(pid)], {
      env: { ...process.env, ...session.env },
      encoding: 'utf8',
    }).trim(),
  );
}

/** Names of a process's threads; one that ends while they are read is left out. */
export function threadNames(pid: number): string[] {
  return readdirSync(`/proc/${pid}/task`).flatMap((task) => {
    try {
      return [readFileSync(`/proc/${pid}/task/${task}/comm`, 'utf8').trim()];
    } catch {
      return [];
    }
  });
}

/** Each thread's name, run state and the kernel function it sleeps in: what a stuck program waits for. */
export function threadStates(pid: number): string {
  return readdirSync(`/proc/${pid}/task`)
    .map((task) => {
      const at = `/proc/${pid}/task/${task}`;
      const read = (file: string) => {
        try {
          return readFileSync(`${at}/${file}`, 'utf8').trim();
        } catch {
          return '?';
        }
      };
      const state = read('stat')
        .replace(/^.*\) /, '')
        .split(' ')[0];
      return `${read('comm')} ${state} ${read('wchan')}`;
    })
    .join(', ');
}

/** Event listeners registered with the accessibility registry of the session. */
export function registeredAccessibilityEvents(session: X11Session): string {
  const env = { ...process.env, ...session.env };
  const reply = execFileSync(
    'gdbus',
    [
      'call',
      '--session',
      '--dest',
      'org.a11y.Bus',
      '--object-path',
      '/org/a11y/bus',
      '--method',
      'org.a11y.Bus.GetAddress',
    ],
    { env, encoding: 'utf8' },
  );
  const address = /'([^']+)'/.exec(reply)?.[1] ?? '';
  return execFileSync(
    'gdbus',
    [
      'call',
      '--address',
      address,
      '--dest',
      'org.a11y.atspi.Registry',
      '--object-path',
      '/org/a11y/atspi/registry',
      '--method',
      'org.a11y.atspi.Registry.GetRegisteredEvents',
    ],
    { env, encoding: 'utf8' },
  );
}

export interface Fields {
  readonly pid: number;
  focus(field: string): Promise<void>;
  text(field: string): Promise<string>;
  /** The field's rectangle on the screen. */
  where(field: string): Promise<{ x: number; y: number; width: number; height: number }>;
  /** How many button presses the fields received. */
  clicks(): Promise<number>;
  stop(): Promise<void>;
}

/** Starts the GTK test program (tests/x11/tools/gtk_fields.c) in the session. */
export async function startFields(session: X11Session): Promise<Fields> {
  const child: ChildProcess = spawn(GTK_FIELDS, [], {
    env: { ...process.env, ...session.env },
    stdio: ['pipe', 'pipe', 'ignore'],
  });
  const lines = createInterface({ input: child.stdout! });
  const waiting: ((line: string) => void)[] = [];
  lines.on('line', (line) => waiting.shift()?.(line));
  const next = () => new Promise<string>((done) => waiting.push(done));
  const ask = (command: string) => {
    const answer = next();
    child.stdin!.write(`${command}\n`);
    return answer;
  };
  const ready = await next();
  const pid = Number(ready.split(' ')[1]);
  return {
    pid,
    focus: async (field) => {
      if ((await ask(`focus ${field}`)) !== 'ok') throw new Error(`Feld ${field} nicht fokussiert`);
    },
    text: (field) => ask(`text ${field}`),
    where: async (field) => {
      const [x, y, width, height] = (await ask(`where ${field}`)).split(' ').map(Number);
      return { x, y, width, height };
    },
    clicks: async () => Number(await ask('clicks')),
    stop: async () => {
      const ended = new Promise<void>((done) => child.once('exit', () => done()));
      child.stdin!.end();
      await waitFor(
        'Testfelder enden',
        async () =>
          (await Promise.race([
            ended.then(() => true),
            new Promise((d) => setTimeout(() => d(false), 100)),
          ])) as boolean,
      );
    },
  };
}
