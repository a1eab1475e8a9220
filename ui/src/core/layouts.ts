// Keyboard layouts as constant data, and the mappings between key presses, characters and fingers.
// "Nothing" is always `null` in the core.

/** Hand (L/R) and finger (1 thumb … 5 little finger). */
export type FingerId = 'L5' | 'L4' | 'L3' | 'L2' | 'L1' | 'R1' | 'R2' | 'R3' | 'R4' | 'R5';

/** All finger identifiers, left little finger to right little finger. */
export const FINGERS: readonly FingerId[] = Object.freeze([
  'L5',
  'L4',
  'L3',
  'L2',
  'L1',
  'R1',
  'R2',
  'R3',
  'R4',
  'R5',
] as FingerId[]);

export function isFinger(value: unknown): value is FingerId {
  return typeof value === 'string' && (FINGERS as readonly string[]).includes(value);
}

export type KeyLevel = 'normal' | 'shift' | 'altgr';

export interface LayoutKey {
  /** KeyboardEvent `code` of the key's physical position. */
  readonly code: string;
  readonly normal: string;
  readonly shift?: string;
  readonly altgr?: string;
  readonly finger: FingerId;
  /** 0 number row … 3 lower letter row, 4 space bar row. */
  readonly row: number;
  /** Slot in the row of the code grid; empty slots keep their index. */
  readonly pos: number;
}

export interface Layout {
  readonly id: string;
  readonly name: string;
  readonly language: string;
  /** Rows 0–3 in slot order, Space last; reverse lookups take the first match. */
  readonly keys: readonly LayoutKey[];
}

/** A key press as the mapping sees it, taken from a keyboard event or a captured key. */
export interface KeyInput {
  code: string;
  key: string;
  shiftKey: boolean;
  altGraph: boolean;
  isComposing?: boolean;
}

export interface KeyLocation {
  code: string;
  level: KeyLevel;
}

/** "physical": the key position goes through the chosen layout; "system": the OS character counts. */
export type InputMode = 'physical' | 'system';

/** One compact cell per slot: "normal shift altgr" separated by single blanks; "" = no key. */
export type LayoutRows = readonly (readonly string[])[];

// Both layouts share the same physical positions and fingering; only the characters differ.
const CODE_GRID: readonly (readonly string[])[] = [
  [
    'Backquote',
    'Digit1',
    'Digit2',
    'Digit3',
    'Digit4',
    'Digit5',
    'Digit6',
    'Digit7',
    'Digit8',
    'Digit9',
    'Digit0',
    'Minus',
    'Equal',
  ],
  ['KeyQ', 'KeyW', 'KeyE', 'KeyR', 'KeyT', 'KeyY', 'KeyU', 'KeyI', 'KeyO', 'KeyP', 'BracketLeft', 'BracketRight'],
  ['KeyA', 'KeyS', 'KeyD', 'KeyF', 'KeyG', 'KeyH', 'KeyJ', 'KeyK', 'KeyL', 'Semicolon', 'Quote', 'Backslash'],
  ['IntlBackslash', 'KeyZ', 'KeyX', 'KeyC', 'KeyV', 'KeyB', 'KeyN', 'KeyM', 'Comma', 'Period', 'Slash'],
];

const FINGER_GRID: readonly (readonly FingerId[])[] = [
  ['L5', 'L5', 'L4', 'L3', 'L2', 'L2', 'R2', 'R2', 'R3', 'R4', 'R5', 'R5', 'R5'],
  ['L5', 'L4', 'L3', 'L2', 'L2', 'R2', 'R2', 'R3', 'R4', 'R5', 'R5', 'R5'],
  ['L5', 'L4', 'L3', 'L2', 'L2', 'R2', 'R2', 'R3', 'R4', 'R5', 'R5', 'R5'],
  ['L5', 'L5', 'L4', 'L3', 'L2', 'L2', 'R2', 'R2', 'R3', 'R4', 'R5'],
];

const SPACE_KEY: LayoutKey = Object.freeze({ code: 'Space', normal: ' ', finger: 'R1', row: 4, pos: 0 });

// ^, ´ and ` are dead keys in the German system layout; here they are plain characters of their keys.
const QWERTZ_DE_ROWS: LayoutRows = [
  ['^ °', '1 !', '2 "', '3 §', '4 $', '5 %', '6 &', '7 / {', '8 ( [', '9 ) ]', '0 = }', 'ß ? \\', '´ `'],
  ['q Q @', 'w W', 'e E €', 'r R', 't T', 'z Z', 'u U', 'i I', 'o O', 'p P', 'ü Ü', '+ * ~'],
  ['a A', 's S', 'd D', 'f F', 'g G', 'h H', 'j J', 'k K', 'l L', 'ö Ö', 'ä Ä', "# '"],
  ['< > |', 'y Y', 'x X', 'c C', 'v V', 'b B', 'n N', 'm M', ', ;', '. :', '- _'],
];

// The US board has no key left of Z, hence the empty first cell of the lowest row.
const QWERTY_US_ROWS: LayoutRows = [
  ['` ~', '1 !', '2 @', '3 #', '4 $', '5 %', '6 ^', '7 &', '8 *', '9 (', '0 )', '- _', '= +'],
  ['q Q', 'w W', 'e E', 'r R', 't T', 'y Y', 'u U', 'i I', 'o O', 'p P', '[ {', '] }'],
  ['a A', 's S', 'd D', 'f F', 'g G', 'h H', 'j J', 'k K', 'l L', '; :', '\' "', '\\ |'],
  ['', 'z Z', 'x X', 'c C', 'v V', 'b B', 'n N', 'm M', ', <', '. >', '/ ?'],
];

/** Expands compact rows into keys: codes and fingers from the shared grids, Space appended last. */
export function buildLayoutKeys(rows: LayoutRows): LayoutKey[] {
  const keys: LayoutKey[] = [];
  rows.forEach((cells, row) => {
    cells.forEach((cell, pos) => {
      const code = CODE_GRID[row]?.[pos];
      const finger = FINGER_GRID[row]?.[pos];
      // A cell outside the grid has no physical position to stand for.
      if (!cell || code === undefined || finger === undefined) return;
      const [normal, shift, altgr] = cell.split(' ');
      const key: { -readonly [K in keyof LayoutKey]: LayoutKey[K] } = { code, normal, finger, row, pos };
      if (shift) key.shift = shift;
      if (altgr) key.altgr = altgr;
      keys.push(Object.freeze(key));
    });
  });
  keys.push(SPACE_KEY);
  return keys;
}

function makeLayout(id: string, name: string, language: string, rows: LayoutRows): Layout {
  return Object.freeze({ id, name, language, keys: Object.freeze(buildLayoutKeys(rows)) });
}

/** The built-in layouts in selector order; the first is the default and the fallback. */
export const LAYOUTS: readonly Layout[] = Object.freeze([
  makeLayout('qwertz-de', 'QWERTZ (Deutschland)', 'de', QWERTZ_DE_ROWS),
  makeLayout('qwerty-us', 'QWERTY (US)', 'en', QWERTY_US_ROWS),
]);

export function layoutById(id: string | null | undefined): Layout {
  return LAYOUTS.find((layout) => layout.id === id) ?? LAYOUTS[0];
}

/** The character a key press counts as, or null when it counts as no input. */
export function charForKeyEvent(input: KeyInput, layout: Layout, mode: InputMode): string | null {
  if (input.isComposing) return null;
  if (mode === 'system') {
    // "Dead" is five code units long, but is named here because it is the case that matters most.
    if (input.key === 'Dead' || typeof input.key !== 'string' || input.key.length !== 1) return null;
    return input.key;
  }
  const key = layout.keys.find((k) => k.code === input.code);
  if (!key) return null;
  // Shift is ignored while AltGr is held: each key has at most one AltGr character.
  if (input.altGraph) return key.altgr ?? null;
  if (input.shiftKey) return key.shift ?? null;
  return key.normal;
}

/** The first key (and level) that produces the character, or null. */
export function keyForChar(char: string, layout: Layout): KeyLocation | null {
  if (typeof char !== 'string' || char === '') return null;
  for (const key of layout.keys) {
    if (key.normal === char) return { code: key.code, level: 'normal' };
    if (key.shift === char) return { code: key.code, level: 'shift' };
    if (key.altgr === char) return { code: key.code, level: 'altgr' };
  }
  return null;
}

export function fingerForChar(char: string, layout: Layout): FingerId | null {
  const location = keyForChar(char, layout);
  if (!location) return null;
  return layout.keys.find((k) => k.code === location.code)?.finger ?? null;
}
