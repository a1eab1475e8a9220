// Test doubles for the everyday panel: the service behind the shell's bridge, the everyday store of
// the database and the interval timer, each keeping a log of what the panel did, in order; and key
// statistics built from their counts.
import { emptyStats, type KeyStat, type StatsSet } from '../core';
import type { ShellBridge } from '../page/desktop-bridge';
import type { AlltagStatus, Config } from './config';
import type { AlltagStorage } from './panel';

export const DEFAULT_CONFIG: Config = Object.freeze({
  consent: false,
  consentAt: null,
  paused: false,
  hints: 'perMinute',
  excluded: ['keepass.exe', 'bitwarden.exe'],
  autostart: false,
}) as Config;

type Handler = (event: { payload: unknown }) => void;

/**
 * A service that keeps a configuration and answers the five commands. It sends events only when a
 * test calls `emit`, so each test decides whether and when "alltag-status" follows a change.
 */
export class FakeService implements ShellBridge {
  config: Config;
  platform: string;
  lastApp = '';
  /** The Wayland route the status names; undefined leaves it out, as on Windows and X11. */
  route: string | undefined = undefined;
  /** The service's reason where the capture cannot run; "" elsewhere. */
  reason = '';
  readonly log: string[] = [];
  /** The next `alltag_set_config` rejects with this value instead of applying. */
  failNextChange: unknown = undefined;
  private readonly handlers = new Map<string, Handler[]>();

  constructor(config: Partial<Config> = {}, platform = 'windows') {
    this.config = { ...DEFAULT_CONFIG, ...config };
    this.platform = platform;
  }

  invoke<T = unknown>(command: string, args: Record<string, unknown> = {}): Promise<T> {
    this.log.push(command === 'alltag_set_tip' ? `${command} ${JSON.stringify(args.tip)}` : command);
    return Promise.resolve().then(() => this.answer(command, args) as T);
  }

  private answer(command: string, args: Record<string, unknown>): unknown {
    switch (command) {
      case 'alltag_config':
        return { ...this.config };
      case 'alltag_status':
        return {
          platform: this.platform,
          consent: this.config.consent,
          paused: this.config.paused,
          lastApp: this.lastApp,
          ...(this.route === undefined ? {} : { route: this.route }),
          reason: this.reason,
        } satisfies AlltagStatus;
      case 'alltag_set_config': {
        if (this.failNextChange !== undefined) {
          const failure = this.failNextChange;
          this.failNextChange = undefined;
          throw failure;
        }
        this.config = { ...(args.config as Config) };
        return { ...this.config };
      }
      case 'alltag_reset':
        this.config = { ...DEFAULT_CONFIG };
        return { ...this.config };
      case 'alltag_set_tip':
        return null;
      default:
        throw `unknown command ${command}`;
    }
  }

  listen<T = unknown>(event: string, handler: (event: { payload: T }) => void): () => void {
    this.log.push(`listen ${event}`);
    const list = this.handlers.get(event) ?? [];
    list.push(handler as Handler);
    this.handlers.set(event, list);
    return () => list.splice(list.indexOf(handler as Handler), 1);
  }

  emit(event: string, payload: unknown): void {
    for (const handler of this.handlers.get(event) ?? []) handler({ payload });
  }

  /** The commands sent, without the subscriptions, and forgets them. */
  takeCommands(): string[] {
    const commands = this.log.filter((entry) => !entry.startsWith('listen '));
    this.log.length = 0;
    return commands;
  }
}

/** The everyday store of the database, in memory; loads and saves go into `log`. */
export class FakeAlltagStore implements AlltagStorage {
  readonly records = new Map<string, StatsSet>();
  readonly log: string[] = [];
  /** The next save rejects with this error. */
  failNextSave: Error | null = null;

  async loadAlltag(layoutId: string): Promise<StatsSet> {
    this.log.push(`load ${layoutId}`);
    return this.records.get(layoutId) ?? emptyStats();
  }

  async saveAlltag(layoutId: string, stats: StatsSet): Promise<void> {
    this.log.push(`save ${layoutId}`);
    if (this.failNextSave) {
      const error = this.failNextSave;
      this.failNextSave = null;
      throw error;
    }
    this.records.set(layoutId, { keys: stats.keys, bigrams: stats.bigrams, fingers: stats.fingers });
  }

  takeLog(): string[] {
    return this.log.splice(0);
  }
}

/** Interval timers on a clock that moves only when told to. */
export class FakeClock {
  now = Date.UTC(2025, 2, 14, 9, 26, 53, 589);
  private readonly timers: Array<{ every: number; due: number; fn: () => void }> = [];

  every = (ms: number, fn: () => void): void => {
    this.timers.push({ every: ms, due: this.now + ms, fn });
  };

  /** Moves the clock on, firing every timer that falls due on the way, in time order. */
  advance(ms: number): void {
    const end = this.now + ms;
    for (;;) {
      const next = this.timers.reduce<(typeof this.timers)[number] | null>(
        (a, t) => (t.due <= end && (!a || t.due < a.due) ? t : a),
        null,
      );
      if (!next) break;
      this.now = next.due;
      next.due += next.every;
      next.fn();
    }
    this.now = end;
  }
}

/** Lets every pending promise callback run. */
export async function settle(): Promise<void> {
  for (let i = 0; i < 20; i++) await Promise.resolve();
}

/** A key's statistics with the given counts and average interval. */
export function stat(hits: number, errors: number, ewmaMs: number | null = null): KeyStat {
  return { hits, errors, ewmaMs, confusions: {} };
}
