// How the page creates the everyday panel inside the desktop program.
import type { Layout } from '../core';
import type { AlltagPanel, ShellBridge } from './panel';

export interface PanelContext {
  /** The element the panel renders its sections into (`programmBereich`). */
  host: HTMLElement;
  bridge: ShellBridge;
  /** The current layout and its id; both follow the settings. */
  layout(): Layout;
  layoutId(): string;
}

export type PanelFactory = (context: PanelContext) => Promise<AlltagPanel | null>;

/**
 * Creates the everyday panel. Until the panel exists this yields none, so the trainer runs
 * without everyday characters and the host stays empty. A rejection is reported by the caller.
 */
export const createAlltagPanel: PanelFactory = async () => null;
