// The page's side of the desktop program: the bridge the shell injects, and the everyday panel the
// trainer talks to. Outside the desktop program there is no bridge and no panel.

/** What the rest of the page may ask of the everyday panel. */
export interface AlltagPanel {
  /** Weak everyday characters to favour in the next exercise of a lesson with these characters. */
  focusFor(chars: string[]): string[];
  /** Switches the held everyday statistics to another layout. */
  setLayout(layoutId: string): void | Promise<void>;
  /** Forgets the everyday data in memory and has the service reset the everyday mode. */
  resetAlltag(): Promise<void>;
}

/** What a listener of a service event receives: the event's JSON payload, wrapped. */
export interface ShellEvent<T> {
  payload: T;
}

/** The bridge the desktop shell injects before the page's first script runs. */
export interface ShellBridge {
  /** Sends a command; resolves with its JSON result, rejects with the service's error text. */
  invoke<T = unknown>(command: string, args?: Record<string, unknown>): Promise<T>;
  /** Subscribes to an event of the service; returns the function that ends the subscription. */
  listen<T = unknown>(event: string, handler: (event: ShellEvent<T>) => void): () => void;
}

function isBridge(value: unknown): value is ShellBridge {
  if (typeof value !== 'object' || value === null) return false;
  const candidate = value as Record<string, unknown>;
  return typeof candidate.invoke === 'function' && typeof candidate.listen === 'function';
}

/**
 * The shell's bridge, or null in a plain browser. Read anew at every call: whether the page runs
 * inside the shell is decided each time the layout-dependent start-up steps run.
 */
export function shellBridge(scope: object = globalThis): ShellBridge | null {
  const value = (scope as { __TASTORA__?: unknown }).__TASTORA__;
  return isBridge(value) ? value : null;
}
