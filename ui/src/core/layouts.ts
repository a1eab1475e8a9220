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

/**
 * The levels a key can have. The Neo family reaches its third and fourth layer through Mod3 and
 * Mod4 instead of AltGr; a layout uses either AltGr or those two, never both.
 */
export type KeyLevel = 'normal' | 'shift' | 'altgr' | 'mod3' | 'mod4';

/** The levels whose characters lessons teach; the fourth layer (navigation, number block) is drawn only. */
export const TAUGHT_LEVELS: readonly KeyLevel[] = Object.freeze(['normal', 'shift', 'altgr', 'mod3'] as KeyLevel[]);

/** A key that selects a level instead of typing, with the hand it sits on. */
export interface ModifierKey {
  readonly code: string;
  readonly level: 'mod3' | 'mod4';
  readonly side: 'left' | 'right';
  readonly finger: FingerId;
}

export interface LayoutKey {
  /** KeyboardEvent `code` of the key's physical position. */
  readonly code: string;
  readonly normal: string;
  readonly shift?: string;
  readonly altgr?: string;
  readonly mod3?: string;
  readonly mod4?: string;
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
  /** The practice languages the layout is made for, its own first. */
  readonly languages: readonly string[];
  /** The levels its compact cells name, in cell order. */
  readonly levels: readonly KeyLevel[];
  /** Mod3 and Mod4 keys; empty for layouts with Shift and AltGr only. */
  readonly modifiers: readonly ModifierKey[];
  /** Rows 0–3 in slot order, Space last; reverse lookups take the first match. */
  readonly keys: readonly LayoutKey[];
  /** Loaded from the learner's own file rather than built in. */
  readonly own?: boolean;
}

/** A key press as the mapping sees it, taken from a keyboard event or a captured key. */
export interface KeyInput {
  code: string;
  key: string;
  shiftKey: boolean;
  altGraph: boolean;
  /** A Mod3 key of the layout is held (physical mode; the caller tracks the held key positions). */
  mod3?: boolean;
  /** A Mod4 key other than AltGr is held; AltGr itself arrives as `altGraph`. */
  mod4?: boolean;
  isComposing?: boolean;
}

export interface KeyLocation {
  code: string;
  level: KeyLevel;
}

/** "physical": the key position goes through the chosen layout; "system": the OS character counts. */
export type InputMode = 'physical' | 'system';

/**
 * One compact cell per slot: the characters of the layout's levels in order, separated by single
 * blanks; "" = no key. An empty part leaves its level out, so "- —  -" has no third-layer
 * character, and a cell of blanks alone is a key that types nothing (a dead key).
 */
export type LayoutRows = readonly (readonly string[])[];

// Both layouts share the same physical positions and fingering; only the characters differ.
export const CODE_GRID: readonly (readonly string[])[] = [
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

// Switzerland: no ß, and the Shift level of the umlaut keys holds è, é and à. ^, ` and ~ share
// one dead key in the system layout; here each is a plain character of its level, as on QWERTZ.
// | is on AltGr+1 and AltGr+7 alike; the 7 carries it on the key caps, so only the 7 has it here.
const QWERTZ_CH_ROWS: LayoutRows = [
  ['§ °', '1 +', '2 " @', '3 * #', '4 ç', '5 %', '6 & ¬', '7 / |', '8 ( ¢', '9 )', '0 =', "' ? ´", '^ ` ~'],
  ['q Q', 'w W', 'e E €', 'r R', 't T', 'z Z', 'u U', 'i I', 'o O œ', 'p P', 'ü è [', '¨ ! ]'],
  ['a A', 's S', 'd D', 'f F', 'g G', 'h H', 'j J', 'k K', 'l L', 'ö é', 'ä à {', '$ £ }'],
  ['< > \\', 'y Y', 'x X', 'c C', 'v V', 'b B', 'n N', 'm M', ', ;', '. :', '- _'],
];

// The French-speaking Swiss board: the same keys with the accented letters and umlauts swapped.
const QWERTZ_CH_FR_ROWS: LayoutRows = QWERTZ_CH_ROWS.map((cells, row) =>
  row === 1
    ? cells.map((cell, pos) => (pos === 10 ? 'è ü [' : cell))
    : row === 2
      ? cells.map((cell, pos) => (pos === 9 ? 'é ö' : pos === 10 ? 'à ä {' : cell))
      : cells,
);

// German Dvorak: vowels under the left hand, ß on Shift of the ? key, ä on the key left of the
// lower row. Dead keys (` and ´) count as their plain characters; the dead ¨ on the comma key is
// left out. The system layout also puts @ on AltGr of a and q and | on AltGr of ä: one key per
// character and level is kept (@ on ü, | on 4), so that a press of AltGr is never ambiguous.
const DVORAK_DE_ROWS: LayoutRows = [
  ['^ °', '1 ! ¹', '2 " ²', '3 § ³', '4 $ |', '5 %', '6 & ¦', '7 / {', '8 ( [', '9 ) ]', '0 = }', '+ * ~', '< > `'],
  ['ü Ü @', ', ;', '. :', 'p P', 'y Y', 'f F', 'g G', 'c C ©', 't T ™', 'z Z ż', '? ß', '/ \\ ´'],
  ['a A', 'o O ó', 'e E €', 'i I', 'u U', 'h H', 'd D', 'r R ®', 'n N ń', 's S ś', 'l L ł', '- _'],
  ['ä Ä', 'ö Ö', 'q Q', 'j J', 'k K', 'x X', 'b B', 'm M µ', 'w W', 'v V', "# '"],
];

// Neo 2, four layers per key: letters, capitals, the programmer's symbols (Mod3) and navigation
// with the number block (Mod4; its arrows and editing keys type no character and are left out).
// The three dead keys (^ left of 1, ` right of the digits, ´ right of ß) type nothing here: their
// characters are taught where Neo users type them, on the third layer. Mod3 sits on Caps Lock and
// on the key left of Enter, Mod4 on the key right of left Shift and on AltGr: those slots are empty.
const NEO_ROWS: LayoutRows = [
  [
    ' ',
    '1 ° ¹ ª',
    '2 § ² º',
    '3 ℓ ³ №',
    '4 » ›',
    '5 « ‹ ·',
    '6 $ ¢ £',
    '7 € ¥ ¤',
    '8 „ ‚',
    '9 “ ‘ /',
    '0 ” ’ *',
    '- —  -',
    ' ',
  ],
  ['x X …', 'v V _', 'l L [', 'c C ]', 'w W ^', 'k K ! ¡', 'h H < 7', 'g G > 8', 'f F = 9', 'q Q & +', 'ß ẞ ſ −', ' '],
  ['u U \\', 'i I /', 'a A {', 'e E }', 'o O *', 's S ? ¿', 'n N ( 4', 'r R ) 5', 't T - 6', 'd D : ,', 'y Y @ .', ''],
  ['', 'ü Ü #', 'ö Ö $', 'ä Ä |', 'p P ~', 'z Z `', 'b B + :', 'm M % 1', ', – " 2', ". • ' 3", 'j J ; ;'],
];

/**
 * Bone, KOY and AdNW move Neo's letters (and its comma and full stop) but keep its upper layers
 * where they are: each override gives a slot's first two layers, the rest comes from Neo's slot.
 */
function neoDerived(overrides: readonly (readonly string[])[]): LayoutRows {
  return NEO_ROWS.map((cells, row) =>
    cells.map((cell, pos) => {
      const pair = overrides[row]?.[pos];
      if (!pair) return cell;
      const upper = cell.split(' ').slice(2);
      return [pair, ...upper].join(' ');
    }),
  );
}

const BONE_ROWS = neoDerived([
  [],
  ['j J', 'd D', 'u U', 'a A', 'x X', 'p P', 'h H', 'l L', 'm M', 'w W', 'ß ẞ'],
  ['c C', 't T', 'i I', 'e E', 'o O', 'b B', 'n N', 'r R', 's S', 'g G', 'q Q'],
  ['', 'f F', 'v V', 'ü Ü', 'ä Ä', 'ö Ö', 'y Y', 'z Z', ', –', '. •', 'k K'],
]);

const KOY_ROWS = neoDerived([
  [],
  ['k K', '. •', 'o O', ', –', 'y Y', 'v V', 'g G', 'c C', 'l L', 'ß ẞ', 'z Z'],
  ['h H', 'a A', 'e E', 'i I', 'u U', 'd D', 't T', 'r R', 'n N', 's S', 'f F'],
  ['', 'x X', 'q Q', 'ä Ä', 'ü Ü', 'ö Ö', 'b B', 'p P', 'w W', 'm M', 'j J'],
]);

const ADNW_ROWS = neoDerived([
  [],
  ['k K', 'u U', 'ü Ü', '. •', 'ä Ä', 'v V', 'g G', 'c C', 'l L', 'j J', 'f F'],
  ['h H', 'i I', 'e E', 'a A', 'o O', 'd D', 't T', 'r R', 'n N', 's S', 'ß ẞ'],
  ['', 'x X', 'y Y', 'ö Ö', ', –', 'q Q', 'b B', 'p P', 'w W', 'm M', 'z Z'],
]);

const ALTGR_LEVELS: readonly KeyLevel[] = Object.freeze(['normal', 'shift', 'altgr'] as KeyLevel[]);
const NEO_LEVELS: readonly KeyLevel[] = Object.freeze(['normal', 'shift', 'mod3', 'mod4'] as KeyLevel[]);

// Each modifier is held by the hand that does not type the character, as with Shift; AltGr, the
// right Mod4, is the right thumb's.
const NEO_MODIFIERS: readonly ModifierKey[] = Object.freeze([
  Object.freeze({ code: 'CapsLock', level: 'mod3', side: 'left', finger: 'L5' }),
  Object.freeze({ code: 'Backslash', level: 'mod3', side: 'right', finger: 'R5' }),
  Object.freeze({ code: 'IntlBackslash', level: 'mod4', side: 'left', finger: 'L5' }),
  Object.freeze({ code: 'AltRight', level: 'mod4', side: 'right', finger: 'R1' }),
] as ModifierKey[]);

type MutableKey = { -readonly [K in keyof LayoutKey]: LayoutKey[K] };

/** Expands compact rows into keys: codes and fingers from the shared grids, Space appended last. */
export function buildLayoutKeys(rows: LayoutRows, levels: readonly KeyLevel[] = ALTGR_LEVELS): LayoutKey[] {
  const keys: LayoutKey[] = [];
  rows.forEach((cells, row) => {
    cells.forEach((cell, pos) => {
      const code = CODE_GRID[row]?.[pos];
      const finger = FINGER_GRID[row]?.[pos];
      // A cell outside the grid has no physical position to stand for.
      if (!cell || code === undefined || finger === undefined) return;
      const parts = cell.split(' ');
      const key: MutableKey = { code, normal: parts[0], finger, row, pos };
      levels.forEach((level, i) => {
        if (i > 0 && parts[i]) key[level as Exclude<KeyLevel, 'normal'>] = parts[i];
      });
      keys.push(Object.freeze(key));
    });
  });
  keys.push(SPACE_KEY);
  return keys;
}

interface LayoutOptions {
  levels?: readonly KeyLevel[];
  modifiers?: readonly ModifierKey[];
  languages?: readonly string[];
}

function makeLayout(id: string, name: string, language: string, rows: LayoutRows, options: LayoutOptions = {}): Layout {
  const levels = options.levels ?? ALTGR_LEVELS;
  return Object.freeze({
    id,
    name,
    language,
    languages: Object.freeze([...(options.languages ?? [language])]),
    levels,
    modifiers: options.modifiers ?? Object.freeze([]),
    keys: Object.freeze(buildLayoutKeys(rows, levels)),
  });
}

const NEO_FAMILY: LayoutOptions = { levels: NEO_LEVELS, modifiers: NEO_MODIFIERS };

/** The built-in layouts in selector order; the first is the default and the fallback. */
export const LAYOUTS: readonly Layout[] = Object.freeze([
  makeLayout('qwertz-de', 'QWERTZ (Deutschland)', 'de', QWERTZ_DE_ROWS),
  makeLayout('qwerty-us', 'QWERTY (US)', 'en', QWERTY_US_ROWS),
  makeLayout('qwertz-ch', 'QWERTZ (Schweiz)', 'de', QWERTZ_CH_ROWS),
  makeLayout('qwertz-ch-fr', 'QWERTZ (Schweiz, Französisch)', 'fr', QWERTZ_CH_FR_ROWS, { languages: ['fr', 'de'] }),
  makeLayout('neo2-de', 'Neo 2', 'de', NEO_ROWS, NEO_FAMILY),
  makeLayout('bone-de', 'Bone', 'de', BONE_ROWS, NEO_FAMILY),
  makeLayout('koy-de', 'KOY', 'de', KOY_ROWS, NEO_FAMILY),
  makeLayout('adnw-de', 'AdNW', 'de', ADNW_ROWS, NEO_FAMILY),
  makeLayout('dvorak-de', 'Dvorak (Deutsch)', 'de', DVORAK_DE_ROWS),
]);

/** The built-in layout with that id, else one of `extra` (the learner's own), else the first built-in. */
export function layoutById(id: string | null | undefined, extra: readonly Layout[] = []): Layout {
  return LAYOUTS.find((layout) => layout.id === id) ?? extra.find((layout) => layout.id === id) ?? LAYOUTS[0];
}

/** Whether the layout reaches its upper layers through Mod3 and Mod4 (the Neo family). */
export function usesModLevels(layout: Layout): boolean {
  return layout.levels.includes('mod3') || layout.levels.includes('mod4');
}

/** Which of the layout's Mod3 and Mod4 keys are among the held key positions. */
export function heldModifiers(layout: Layout, heldCodes: ReadonlySet<string>): { mod3: boolean; mod4: boolean } {
  let mod3 = false;
  let mod4 = false;
  for (const modifier of layout.modifiers) {
    if (!heldCodes.has(modifier.code)) continue;
    if (modifier.level === 'mod3') mod3 = true;
    else mod4 = true;
  }
  return { mod3, mod4 };
}

/** A level's character, or null where the key has none (a dead key has an empty normal level). */
function charAt(key: LayoutKey, level: KeyLevel): string | null {
  const char = key[level];
  return char === undefined || char === '' ? null : char;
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
  if (usesModLevels(layout)) {
    // AltGr is the right Mod4 key. Shift with Mod3 (Greek) and Mod3 with Mod4 (mathematics) are
    // layers the trainer does not teach; Shift with Mod4 types the fourth layer as it does in Neo.
    const mod4 = input.mod4 === true || input.altGraph;
    const mod3 = input.mod3 === true;
    if (mod3 && mod4) return null;
    if (mod4) return charAt(key, 'mod4');
    if (mod3) return input.shiftKey ? null : charAt(key, 'mod3');
  } else if (input.altGraph) {
    // Shift is ignored while AltGr is held: each key has at most one AltGr character.
    return charAt(key, 'altgr');
  }
  return charAt(key, input.shiftKey ? 'shift' : 'normal');
}

const FIRST_PASS: readonly KeyLevel[] = ['normal', 'shift', 'altgr', 'mod3'];

/**
 * The first key (and level) that produces the character, or null. The fourth layer repeats digits
 * and punctuation of the lower ones, so it is searched only when no taught level has the character.
 */
export function keyForChar(char: string, layout: Layout): KeyLocation | null {
  if (typeof char !== 'string' || char === '') return null;
  for (const key of layout.keys) {
    for (const level of FIRST_PASS) if (key[level] === char) return { code: key.code, level };
  }
  for (const key of layout.keys) if (key.mod4 === char) return { code: key.code, level: 'mod4' };
  return null;
}

export function fingerForChar(char: string, layout: Layout): FingerId | null {
  const location = keyForChar(char, layout);
  if (!location) return null;
  return layout.keys.find((k) => k.code === location.code)?.finger ?? null;
}

/** Every character the layout's taught levels type, the blank included. */
export function taughtCharacters(layout: Layout): Set<string> {
  const chars = new Set<string>();
  for (const key of layout.keys) {
    for (const level of TAUGHT_LEVELS) {
      const char = key[level];
      if (char !== undefined && char !== '') chars.add(char);
    }
  }
  return chars;
}

/**
 * Text of the practice language written for the layout: without ß on the board (Switzerland) "ss"
 * stands where German writes "ß", and "SS" for "ẞ", as Swiss German spelling does.
 */
export function spellFor(text: string, layout: Layout): string {
  if (!text.includes('ß') && !text.includes('ẞ')) return text;
  const chars = taughtCharacters(layout);
  let result = text;
  if (!chars.has('ß')) result = result.replaceAll('ß', 'ss');
  if (!chars.has('ẞ')) result = result.replaceAll('ẞ', 'SS');
  return result;
}
