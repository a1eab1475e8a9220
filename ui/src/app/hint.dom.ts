// Finger hint line and on-screen keyboard on the page: drawn at every keystroke, so both remember
// what they show and change only what differs.
import { keyForChar, type KeyLevel, type Layout, type LayoutKey } from '../core/start';
import {
  FINGER_INFO,
  HINT_TEXTS,
  hintFor,
  hintSegments,
  type FingerHint,
  type HintRole,
  type HintSegment,
} from './hint';

/** What a hint line shows now: the drawn hint, its segments and their elements, in order. */
interface HintLine {
  hint: FingerHint;
  segments: readonly HintSegment[];
  spans: HTMLElement[];
}

// The hint is drawn at every keystroke. Lines remember what they show, so that the next hint
// changes only what differs; the segments of a hint are worked out once per hint object.
const hintLines = new WeakMap<HTMLElement, HintLine>();
const segmentsOf = new WeakMap<FingerHint, readonly HintSegment[]>();

function cachedSegments(hint: FingerHint): readonly HintSegment[] {
  let segments = segmentsOf.get(hint);
  if (!segments) {
    segments = hintSegments(hint);
    segmentsOf.set(hint, segments);
  }
  return segments;
}

const segmentClass = (role: HintRole) => (role === 'mod-finger' ? 'hint-finger hint-mod-finger' : `hint-${role}`);

/** Whether the line still holds exactly the elements drawn last (nobody else changed it). */
function intact(el: HTMLElement, line: HintLine): boolean {
  if (el.childNodes.length !== line.spans.length) return false;
  for (let i = 0; i < line.spans.length; i++) if (line.spans[i].parentNode !== el) return false;
  return true;
}

export function renderHint(el: HTMLElement, hint: FingerHint): void {
  let line = hintLines.get(el);
  if (line && !intact(el, line)) line = undefined;
  if (line?.hint === hint) return;
  if (hint.kind === 'idle') {
    el.classList.add('is-idle');
    if (el.firstChild) el.replaceChildren();
    el.removeAttribute('aria-label');
    remember(el, line, hint, NO_SEGMENTS, []);
    return;
  }
  if (!line || line.hint.kind === 'idle') el.classList.remove('is-idle');
  const segments = cachedSegments(hint);
  const before = line?.segments ?? [];
  let spans = line?.spans ?? [];
  if (!sameRoles(before, segments)) {
    // Another structure (say a Shift character after a plain one): new elements throughout.
    const doc = el.ownerDocument;
    spans = segments.map((segment) => {
      const span = doc.createElement('span');
      span.className = segmentClass(segment.role);
      span.textContent = segment.text;
      // The colour alone, never the shorthand: a shorthand holding a custom property reads back empty
      // in its longhands, and the in-place update below writes the longhand.
      if (segment.background) span.style.backgroundColor = segment.background;
      if (segment.color) span.style.color = segment.color;
      return span;
    });
    el.replaceChildren(...spans);
  } else {
    // Same roles: only text and colours that differ are written.
    for (let i = 0; i < segments.length; i++) {
      const now = segments[i];
      const was = before[i];
      const span = spans[i];
      // A new text node rather than new characters in the old one: changing a laid-out text node's
      // characters makes the browser reshape it at once, inside the key handler; a new node is
      // shaped later with the frame's layout.
      if (now.text !== was.text) span.textContent = now.text;
      if (now.background !== was.background) {
        if (now.background) span.style.backgroundColor = now.background;
        else span.style.removeProperty('background-color');
      }
      if (now.color !== was.color) {
        if (now.color) span.style.color = now.color;
        else span.style.removeProperty('color');
      }
    }
  }
  if (!line || line.hint.text !== hint.text) el.setAttribute('aria-label', hint.text);
  remember(el, line, hint, segments, spans);
}

const NO_SEGMENTS: readonly HintSegment[] = [];

function remember(
  el: HTMLElement,
  line: HintLine | undefined,
  hint: FingerHint,
  segments: readonly HintSegment[],
  spans: HTMLElement[],
): void {
  if (!line) {
    hintLines.set(el, { hint, segments, spans });
    return;
  }
  // Updated in place: nothing is allocated for a hint drawn over one of the same shape.
  line.hint = hint;
  line.segments = segments;
  line.spans = spans;
}

function sameRoles(a: readonly HintSegment[], b: readonly HintSegment[]): boolean {
  if (a.length !== b.length) return false;
  for (let i = 0; i < a.length; i++) if (a[i].role !== b[i].role) return false;
  return true;
}

/** The key of a character and the modifier key that goes with it, as elements. */
type KeyPair = readonly [key: HTMLElement | null, modifier: HTMLElement | null];

/** Per drawn keyboard: key elements by code, and the keys highlighted now. */
interface KeyboardState {
  keys: Map<string, HTMLElement>;
  /** Class attribute of each key element without and with the highlight. */
  classes: Map<HTMLElement, readonly [plain: string, highlighted: string]>;
  next: HTMLElement | null;
  nextModifier: HTMLElement | null;
  /** Keys per character for `charsOf`; finding a character's key scans the layout. */
  byChar: Map<string, KeyPair>;
  charsOf: Layout | null;
  /** The layer the keys show: the first, or the AltGr, Mod3 or Mod4 layer of the next character. */
  layer: KeyLevel;
  /** Each drawn key's character element with the key's characters. */
  faces: { el: HTMLElement; key: LayoutKey }[];
  layerOf: Map<string, KeyLevel>;
}

const emptyState = (): KeyboardState => ({
  keys: new Map(),
  classes: new Map(),
  next: null,
  nextModifier: null,
  byChar: new Map(),
  charsOf: null,
  layer: 'normal',
  faces: [],
  layerOf: new Map(),
});

interface ModifierKeyFace {
  code: string;
  cls: string;
  row: number;
  /** Where in the row: before the character keys, right after the first modifier, or after them. */
  place: 'first' | 'second' | 'last';
  text: string;
  name: string;
}

/**
 * The modifier keys drawn beside the character keys, with the row they sit in and where. They carry
 * no character, so they are not keys of the layout and are not counted as such.
 */
const MODIFIER_KEYS: readonly ModifierKeyFace[] = [
  { code: 'ShiftLeft', cls: 'shift-left', row: 3, place: 'first', text: '⇧', name: HINT_TEXTS.shiftLeft },
  { code: 'ShiftRight', cls: 'shift-right', row: 3, place: 'last', text: '⇧', name: HINT_TEXTS.shiftRight },
  { code: 'AltRight', cls: 'altgr', row: 4, place: 'last', text: HINT_TEXTS.altgr, name: HINT_TEXTS.altgr },
];

// The Neo family: Mod3 on Caps Lock and left of Enter, Mod4 right of left Shift and on AltGr.
const MOD_LEVEL_KEYS: readonly ModifierKeyFace[] = [
  { code: 'CapsLock', cls: 'caps', row: 2, place: 'first', text: 'M3', name: 'Mod3 links (Feststelltaste)' },
  { code: 'Backslash', cls: 'mod', row: 2, place: 'last', text: 'M3', name: 'Mod3 rechts' },
  { code: 'ShiftLeft', cls: 'shift-left', row: 3, place: 'first', text: '⇧', name: HINT_TEXTS.shiftLeft },
  { code: 'IntlBackslash', cls: 'mod', row: 3, place: 'second', text: 'M4', name: 'Mod4 links' },
  { code: 'ShiftRight', cls: 'shift-right', row: 3, place: 'last', text: '⇧', name: HINT_TEXTS.shiftRight },
  { code: 'AltRight', cls: 'altgr', row: 4, place: 'last', text: 'M4', name: 'Mod4 rechts (AltGr)' },
];

/** The modifier that the finger hint names for a character, as the code of its key. */
function modifierCode(hint: FingerHint): string | null {
  const modifier = hint.kind === 'char' ? hint.modifier : undefined;
  if (!modifier) return null;
  if (modifier.type === 'altgr') return 'AltRight';
  if (modifier.type === 'mod3' || modifier.type === 'mod4') return modifier.code;
  return modifier.finger.startsWith('R') ? 'ShiftRight' : 'ShiftLeft';
}

/** The layer the keyboard shows while a character is next: Shift keeps the first layer in view. */
function layerFor(char: string, layout: Layout): KeyLevel {
  const level = keyForChar(char, layout)?.level ?? 'normal';
  return level === 'shift' ? 'normal' : level;
}

/** What a key shows on a layer; a key without a character there shows nothing. */
function faceText(key: LayoutKey, layer: KeyLevel): string {
  if (key.code === 'Space') return SPACE_SYMBOL;
  return key[layer] ?? '';
}

// Marking runs on every keystroke, so the keyboard remembers its keys instead of searching the DOM.
const keyboards = new WeakMap<HTMLElement, KeyboardState>();

const SPACE_SYMBOL = '␣';

export function drawKeyboard(kbdEl: HTMLElement, layout: Layout): void {
  const doc = kbdEl.ownerDocument;
  const state = emptyState();
  const rows: HTMLElement[] = [];
  for (let row = 0; row <= 4; row++) {
    const rowEl = doc.createElement('div');
    rowEl.className = 'row';
    rowEl.dataset.row = String(row);
    const keys = layout.keys.filter((k) => k.row === row).sort((a, b) => a.pos - b.pos);
    for (const key of keys) {
      const info = FINGER_INFO[key.finger];
      const keyEl = doc.createElement('div');
      keyEl.className = key.code === 'Space' ? 'key space' : 'key';
      keyEl.dataset.code = key.code;
      keyEl.style.background = info.color;
      keyEl.title = info.name;
      // Thumbs share the space bar; every other key belongs to one hand.
      if (!key.finger.endsWith('1')) keyEl.dataset.hand = key.finger.charAt(0);
      const charEl = doc.createElement('span');
      charEl.className = 'key-char';
      charEl.textContent = faceText(key, 'normal');
      state.faces.push({ el: charEl, key });
      const labelEl = doc.createElement('small');
      labelEl.className = 'key-label';
      labelEl.textContent = info.label;
      keyEl.append(charEl, labelEl);
      rowEl.append(keyEl);
      state.keys.set(key.code, keyEl);
      state.classes.set(keyEl, [keyEl.className, `${keyEl.className} next`]);
    }
    const modifiers = layout.modifiers.length > 0 ? MOD_LEVEL_KEYS : MODIFIER_KEYS;
    for (const modifier of modifiers) {
      if (modifier.row !== row) continue;
      const keyEl = doc.createElement('div');
      keyEl.className = `modkey ${modifier.cls}`;
      keyEl.dataset.code = modifier.code;
      keyEl.title = modifier.name;
      // Lit in the colour of the little finger that presses Shift (AltGr shares the highlight).
      keyEl.style.setProperty('--lit', FINGER_INFO.L5.color);
      keyEl.textContent = modifier.text;
      if (modifier.place === 'first') rowEl.prepend(keyEl);
      else if (modifier.place === 'second') rowEl.firstElementChild?.after(keyEl);
      else rowEl.append(keyEl);
      state.keys.set(modifier.code, keyEl);
      state.classes.set(keyEl, [keyEl.className, `${keyEl.className} next`]);
    }
    rows.push(rowEl);
  }
  kbdEl.replaceChildren(...rows);
  kbdEl.dataset.layer = 'normal';
  keyboards.set(kbdEl, state);
}

/** Shows another layer on the keys; written only when the layer changes. */
function showLayer(kbdEl: HTMLElement, state: KeyboardState, layer: KeyLevel): void {
  if (state.layer === layer) return;
  state.layer = layer;
  for (const { el, key } of state.faces) el.textContent = faceText(key, layer);
  kbdEl.dataset.layer = layer;
}

export function markNextKey(kbdEl: HTMLElement, char: string | null | undefined, layout: Layout): void {
  let state = keyboards.get(kbdEl);
  if (!state) {
    // A keyboard not drawn here: index whatever keys it holds once.
    state = emptyState();
    for (const keyEl of Array.from(kbdEl.querySelectorAll<HTMLElement>('.key[data-code], .modkey[data-code]'))) {
      if (keyEl.classList.contains('next')) keyEl.classList.remove('next');
      state.keys.set(keyEl.dataset.code ?? '', keyEl);
      state.classes.set(keyEl, [keyEl.className, `${keyEl.className} next`]);
    }
    keyboards.set(kbdEl, state);
  }
  let target: HTMLElement | null = null;
  let modifier: HTMLElement | null = null;
  if (char) {
    if (state.charsOf !== layout) {
      state.byChar.clear();
      state.layerOf.clear();
      state.charsOf = layout;
    }
    let pair = state.byChar.get(char);
    if (pair === undefined) {
      const location = keyForChar(char, layout);
      const key = location ? (state.keys.get(location.code) ?? null) : null;
      const code = key ? modifierCode(hintFor(char, layout)) : null;
      pair = [key, code ? (state.keys.get(code) ?? null) : null];
      state.byChar.set(char, pair);
    }
    [target, modifier] = pair;
    let layer = state.layerOf.get(char);
    if (layer === undefined) {
      layer = layerFor(char, layout);
      state.layerOf.set(char, layer);
    }
    showLayer(kbdEl, state, layer);
  } else {
    showLayer(kbdEl, state, 'normal');
  }
  if (state.next !== target) {
    // Whole class attributes from the kept ones: one attribute write per key, no token-list edits.
    if (state.next) state.next.className = state.classes.get(state.next)?.[0] ?? 'key';
    if (target) target.className = state.classes.get(target)?.[1] ?? 'key next';
    state.next = target;
  }
  if (state.nextModifier !== modifier) {
    if (state.nextModifier) state.nextModifier.className = state.classes.get(state.nextModifier)?.[0] ?? 'modkey';
    if (modifier) modifier.className = state.classes.get(modifier)?.[1] ?? 'modkey next';
    state.nextModifier = modifier;
  }
}
