// The desktop program's bridge replaced by a stand-in for browser tests: consent given on a
// Windows system, so the everyday panel exists, and "alltag-key" events delivered the way the
// program's adapter delivers them ({ payload }).
import type { Page } from 'playwright-core';

/** Runs in the page before its own script (`initScript`); `window.emitAlltag` sends an event. */
export const EVERYDAY_BRIDGE = `
  (() => {
    const handlers = {};
    const config = { consent: true, consentAt: '2025-03-03T09:00:00.000Z', paused: false, hints: 'every', excluded: [], autostart: false };
    const answers = {
      alltag_config: () => config,
      alltag_status: () => ({ platform: 'windows', consent: true, paused: false, lastApp: '' }),
      alltag_set_tip: () => null,
      // The program keeps backups; this stand-in lists none, takes every hand-over and reports it
      // written, as the program does once its thread has the file on the disk.
      sicherung_list: () => [],
      sicherung_begin: () => ({ id: 1 }),
      sicherung_append: () => null,
      sicherung_commit: () => {
        const backup = { name: 'sicherung.json', madeAt: new Date().toISOString(), kind: 'daily', runs: 0, layouts: 0, size: 0, damaged: false };
        setTimeout(() => (handlers.sicherung_fertig || []).forEach((handler) => handler({ payload: { id: 1, ok: true, backup } })), 0);
        return null;
      },
    };
    window.__TASTORA__ = {
      invoke: (command) => (answers[command] ? Promise.resolve(answers[command]()) : Promise.reject('unbekannt: ' + command)),
      listen(name, handler) {
        (handlers[name] = handlers[name] || []).push(handler);
        return () => {};
      },
    };
    window.emitAlltag = (name, payload) => (handlers[name] || []).forEach((handler) => handler({ payload }));
  })();
`;

export type Stores = Record<'progress' | 'history' | 'alltag', Record<string, unknown>[]>;

/**
 * Sends everyday keys on the input clock, 150 ms apart, closed by a break so that every key counts;
 * each event in a task of its own, as the program's channel hands them over, so that the page's key
 * presses and timers run in between. Resolves once all are delivered.
 */
export function sendEverydayKeys(page: Page, count: number, start: number): Promise<void> {
  return page.evaluate(
    ({ count, start }) =>
      new Promise<void>((resolve) => {
        const emit = (window as unknown as { emitAlltag(name: string, payload: unknown): void }).emitAlltag;
        const codes = ['KeyA', 'KeyS', 'KeyD', 'KeyF', 'KeyJ', 'KeyK', 'KeyL'];
        const channel = new MessageChannel();
        let i = 0;
        channel.port1.onmessage = () => {
          if (i < count) {
            emit('alltag-key', { kind: 'key', code: codes[i % codes.length], t: start + i * 150 });
            i += 1;
            channel.port2.postMessage(null);
            return;
          }
          emit('alltag-key', { kind: 'break', t: start + count * 150 });
          channel.port1.close();
          resolve();
        };
        channel.port2.postMessage(null);
      }),
    { count, start },
  );
}

/** Keystrokes counted in a stored everyday record, over all its characters. */
export function strokesIn(record: Record<string, unknown> | undefined): number {
  const keys = (record?.keys ?? {}) as Record<string, { hits: number; errors: number }>;
  return Object.values(keys).reduce((sum, stat) => sum + stat.hits + stat.errors, 0);
}
