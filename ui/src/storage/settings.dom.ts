// The page's key-value store as the browser offers it.
import type { KeyValueStore } from './settings';

/** The page's own store, or null when the environment refuses access (for example a sandboxed frame). */
export function pageStore(): KeyValueStore | null {
  try {
    return globalThis.localStorage ?? null;
  } catch {
    return null;
  }
}
