// How the page creates the everyday panel inside the desktop program.
import type { Layout } from '../core';
import { createAlltagPanel as createPanel, type AlltagStorage } from './panel';
import { renderPanel } from './panel.dom';
import type { AlltagPanel, ShellBridge } from '../page/desktop-bridge';
import type { KeyValueStore } from '../storage/settings';

export interface PanelContext {
  /** The element the panel renders its sections into (`programmBereich`). */
  host: HTMLElement;
  bridge: ShellBridge;
  /** The current layout and its id; both follow the settings. */
  layout(): Layout;
  layoutId(): string;
  win: Window;
  store: KeyValueStore | null;
  db: AlltagStorage;
}

export type PanelFactory = (context: PanelContext) => Promise<AlltagPanel | null>;

/**
 * Creates the everyday panel in the host, with the page's clock, timers and unload event; its
 * background failures go to the developer console. A rejection is reported by the caller.
 */
export const createAlltagPanel: PanelFactory = (context) => {
  const { win } = context;
  const report = (what: string, error: unknown) => console.error(`Tastora: ${what}`, error);
  return createPanel({
    bridge: context.bridge,
    store: context.store,
    db: context.db,
    layout: context.layout,
    layoutId: context.layoutId,
    now: () => Date.now(),
    every: (ms, fn) => void win.setInterval(fn, ms),
    // "pagehide" also comes where "unload" does not (a page kept for going back, a closing window).
    onUnload: (fn) => win.addEventListener('pagehide', fn),
    render: (texts, actions) => renderPanel(context.host, texts, actions, (error) => report('Alltagsmodus', error)),
    report,
  });
};
