// The hint window's page. The program sends each hint's text as the "hint" event; the pill fades
// in with the new text and fades out again 2700 ms after the latest hint. The window itself stays
// where the program put it until the program hides it: only the pill's opacity changes here.

/** From the latest hint to the start of the fade-out. */
export const FADE_OUT_MS = 2700;

interface ShellEvent {
  payload: unknown;
}

/** The part of the program's bridge this page gets: events only, no commands. */
export interface EventBridge {
  listen(event: string, handler: (event: ShellEvent) => void): () => void;
}

function eventBridge(scope: object): EventBridge | null {
  const value = (scope as { __TASTORA__?: { listen?: unknown } }).__TASTORA__;
  return value && typeof value.listen === 'function' ? (value as EventBridge) : null;
}

/** Shows every "hint" of the bridge in the page's pill; does nothing when the pill is missing. */
export function showHints(doc: Document, win: Window, bridge: EventBridge): void {
  const pill = doc.getElementById('hinweis');
  const text = pill?.querySelector<HTMLElement>('.text');
  if (!pill || !text) return;
  let fadeOut: number | undefined;
  bridge.listen('hint', ({ payload }) => {
    if (typeof payload !== 'string') return;
    text.textContent = payload;
    // Back to the hidden start without a transition, so that the fade-in starts again from
    // nothing: with the transition in force, a pill that is still shown would merely turn back
    // from its fade-out within the same frame and the new text would appear without a fade.
    pill.classList.remove('weg', 'da');
    pill.style.transition = 'none';
    void pill.offsetWidth;
    pill.style.removeProperty('transition');
    pill.classList.add('da');
    win.clearTimeout(fadeOut);
    fadeOut = win.setTimeout(() => {
      pill.classList.remove('da');
      pill.classList.add('weg');
    }, FADE_OUT_MS);
  });
}

/**
 * The theme the trainer's settings name, resolved against the system's scheme: the hint window is
 * a page of the same program and reads the same stored record.
 */
export function overlayTheme(stored: string | null, systemDark: boolean): 'light' | 'dark' {
  let theme: unknown = 'dark';
  try {
    const record: unknown = JSON.parse(stored ?? '{}');
    if (typeof record === 'object' && record !== null) theme = (record as { theme?: unknown }).theme ?? 'dark';
  } catch {
    // An unreadable record leaves the page's old look.
  }
  if (theme === 'system') return systemDark ? 'dark' : 'light';
  return theme === 'light' ? 'light' : 'dark';
}

/** Keeps the pill in the trainer's theme, also when the learner changes it while the window is open. */
function followTheme(doc: Document, win: Window): void {
  const dark = win.matchMedia?.('(prefers-color-scheme: dark)');
  const apply = () => {
    let stored: string | null = null;
    try {
      stored = win.localStorage.getItem('tq.settings');
    } catch {
      // Without storage the pill stays dark.
    }
    doc.documentElement.dataset.theme = overlayTheme(stored, dark?.matches ?? true);
  };
  apply();
  dark?.addEventListener('change', apply);
  win.addEventListener('storage', (event) => {
    if (event.key === null || event.key === 'tq.settings') apply();
  });
}

// Starts only when loaded as the page's script, not when a test imports the module.
if (typeof document !== 'undefined' && document.currentScript) {
  followTheme(document, window);
  const bridge = eventBridge(window);
  if (bridge) showHints(document, window, bridge);
}
