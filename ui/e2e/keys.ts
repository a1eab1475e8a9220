// Key presses as DevTools protocol input events, for every test that types: the page tests, the
// desktop tests and the page benchmark. Each holds a protocol session of its own (two playwright
// versions are in use), so everything here goes through a plain `send` function.
import { keyForChar, layoutById, type Layout } from '../src/core/layouts';

/** Sends one DevTools protocol command and resolves with its answer. */
export type Send = (method: string, params: Record<string, unknown>) => Promise<unknown>;

/** A protocol session of either playwright version. */
export interface ProtocolSession {
  send(method: never, params: never): Promise<unknown>;
}

/** `send` over a playwright protocol session. */
export function sendOver(session: ProtocolSession): Send {
  return (method, params) => session.send(method as never, params as never);
}

export interface KeyPress {
  /** KeyboardEvent.code, e.g. 'Quote'. */
  code: string;
  /** KeyboardEvent.key, e.g. 'ä', 'Dead', 'Backspace'. */
  key: string;
  shift?: boolean;
  /** Held Caps Lock around the press: the Neo family's left Mod3 in physical mode. */
  mod3?: boolean;
}

// Windows virtual key codes, by key position as a US board names them. Chromium only treats an
// event that carries one as a real key press; the page itself reads `code` and `key`. Letters and
// digits are their ASCII capitals, the rest is listed.
const VIRTUAL_KEYS: Readonly<Record<string, number>> = {
  Space: 0x20,
  Backquote: 0xc0,
  Minus: 0xbd,
  Equal: 0xbb,
  BracketLeft: 0xdb,
  BracketRight: 0xdd,
  Backslash: 0xdc,
  CapsLock: 0x14,
  Semicolon: 0xba,
  Quote: 0xde,
  IntlBackslash: 0xe2,
  Comma: 0xbc,
  Period: 0xbe,
  Slash: 0xbf,
  Backspace: 0x08,
  Tab: 0x09,
  Enter: 0x0d,
  Escape: 0x1b,
  ArrowUp: 0x26,
  ArrowDown: 0x28,
};

const SHIFT_MODIFIER = 8;
const SHIFT_KEY = {
  code: 'ShiftLeft',
  key: 'Shift',
  windowsVirtualKeyCode: 0x10,
  nativeVirtualKeyCode: 0x10,
  location: 1,
};

/** The virtual key code of a position; throws for one missing here rather than send a key Chromium may drop. */
export function virtualKey(code: string): number {
  const letterOrDigit = /^(?:Key([A-Z])|Digit([0-9]))$/.exec(code);
  if (letterOrDigit) return (letterOrDigit[1] ?? letterOrDigit[2]).charCodeAt(0);
  const vk = VIRTUAL_KEYS[code];
  if (vk === undefined) throw new Error(`Kein virtueller Tastencode für ${code}`);
  return vk;
}

/**
 * The protocol events of one press: down and up, wrapped in a press of the left Shift key when
 * asked, as a real keyboard sends them. A down event with a one-character `key` (or Enter) carries
 * that text; any other (Backspace, 'Dead') is a raw key down, which inserts nothing.
 */
export function keyEvents(press: KeyPress): Record<string, unknown>[] {
  const vk = virtualKey(press.code);
  const modifiers = press.shift ? SHIFT_MODIFIER : 0;
  const base = { code: press.code, key: press.key, modifiers, windowsVirtualKeyCode: vk, nativeVirtualKeyCode: vk };
  const text = press.key.length === 1 ? press.key : press.key === 'Enter' ? '\r' : undefined;
  const down =
    text === undefined ? { type: 'rawKeyDown', ...base } : { type: 'keyDown', ...base, text, unmodifiedText: text };
  let events: Record<string, unknown>[] = [down, { type: 'keyUp', ...base }];
  if (press.shift) {
    events = [
      { type: 'rawKeyDown', ...SHIFT_KEY, modifiers: SHIFT_MODIFIER },
      ...events,
      { type: 'keyUp', ...SHIFT_KEY, modifiers: 0 },
    ];
  }
  if (!press.mod3) return events;
  return [{ type: 'rawKeyDown', ...CAPS_KEY }, ...events, { type: 'keyUp', ...CAPS_KEY }];
}

const CAPS_KEY = { code: 'CapsLock', key: 'CapsLock', windowsVirtualKeyCode: 0x14, nativeVirtualKeyCode: 0x14 };

export async function pressKey(send: Send, press: KeyPress): Promise<void> {
  for (const event of keyEvents(press)) await send('Input.dispatchKeyEvent', event);
}

/**
 * The press that types `char` on the layout: the character's key, with Shift for its Shift level
 * and held Caps Lock for the Neo family's Mod3 level. `key` is the character itself, so the same
 * press is right in physical and in system mode. Throws for characters on no key and for AltGr and
 * Mod4 characters (the protocol has no AltGraph modifier).
 */
export function pressFor(char: string, layoutId: string, layouts: readonly Layout[] = []): KeyPress {
  const location = keyForChar(char, layoutById(layoutId, layouts));
  if (!location) throw new Error(`Keine Taste für ${JSON.stringify(char)} in ${layoutId}`);
  if (location.level === 'altgr') throw new Error(`AltGr-Zeichen ${JSON.stringify(char)} nicht tippbar`);
  if (location.level === 'mod4') throw new Error(`Mod4-Zeichen ${JSON.stringify(char)} nicht tippbar`);
  const press: KeyPress = { code: location.code, key: char, shift: location.level === 'shift' };
  if (location.level === 'mod3') press.mod3 = true;
  return press;
}

/** Presses the keys that type `text` on the layout, one character after the other. */
export async function typeText(
  send: Send,
  text: string,
  layoutId: string,
  layouts: readonly Layout[] = [],
): Promise<void> {
  for (const char of text) await pressKey(send, pressFor(char, layoutId, layouts));
}
