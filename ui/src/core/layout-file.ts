// A layout of the learner's own, read from a JSON file: checked in full before anything is taken
// over, with a German message naming the first fault. The same form writes the built-in layouts
// out, so a learner starts from a file that works.

import {
  buildLayoutKeys,
  CODE_GRID,
  FINGERS,
  isFinger,
  TAUGHT_LEVELS,
  type FingerId,
  type KeyLevel,
  type Layout,
  type LayoutKey,
  type ModifierKey,
} from './layouts';

export const LAYOUT_FILE_FORMAT = 'tastora-layout';
export const LAYOUT_FILE_VERSION = 1;
/** Ids of loaded layouts start with this, so they never meet a built-in id. */
export const OWN_LAYOUT_PREFIX = 'eigen-';
/** Far above any real layout file (a full Neo file is about 9 KB); more is not read at all. */
export const MAX_LAYOUT_FILE_BYTES = 256 * 1024;
const MAX_NAME_LENGTH = 40;

/** One key of a layout file: its position, finger and the characters of its levels. */
export interface LayoutFileKey {
  code: string;
  finger: FingerId;
  normal: string;
  shift?: string;
  altgr?: string;
  mod3?: string;
  mod4?: string;
}

export interface LayoutFile {
  format: typeof LAYOUT_FILE_FORMAT;
  version: typeof LAYOUT_FILE_VERSION;
  name: string;
  language: 'de' | 'en';
  keys: LayoutFileKey[];
}

export type LayoutFileResult = { ok: true; file: LayoutFile; layout: Layout } | { ok: false; error: string };

const FILE_FIELDS = ['format', 'version', 'name', 'language', 'keys'];
const LEVEL_FIELDS: readonly KeyLevel[] = ['normal', 'shift', 'altgr', 'mod3', 'mod4'];
const KEY_FIELDS = ['code', 'finger', ...LEVEL_FIELDS];

/** Letters a layout must type for each practice language; "ß" is left out (Switzerland has none). */
const REQUIRED_LETTERS: Readonly<Record<string, string>> = Object.freeze({
  de: 'abcdefghijklmnopqrstuvwxyzäöü',
  en: 'abcdefghijklmnopqrstuvwxyz',
});

// The Neo family's modifier positions: in a file with Mod3 or Mod4 they select levels and carry
// no characters.
const MOD_LEVEL_MODIFIERS: readonly ModifierKey[] = Object.freeze([
  Object.freeze({ code: 'CapsLock', level: 'mod3', side: 'left', finger: 'L5' }),
  Object.freeze({ code: 'Backslash', level: 'mod3', side: 'right', finger: 'R5' }),
  Object.freeze({ code: 'IntlBackslash', level: 'mod4', side: 'left', finger: 'L5' }),
  Object.freeze({ code: 'AltRight', level: 'mod4', side: 'right', finger: 'R1' }),
] as ModifierKey[]);

const q = (text: string): string => `„${text}“`;

// Control characters and blanks would be invisible in the exercise text; the blank is the space bar's.
const INVISIBLE = /^[\p{C}\p{Z}]$/u;

function isPlainObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

/** The id a loaded layout gets from its name: the same name replaces the same layout. */
export function ownLayoutId(name: string): string {
  const slug = name
    .normalize('NFKD')
    .replace(/\p{M}/gu, '')
    .toLowerCase()
    .replace(/ß/g, 'ss')
    .replace(/[^a-z0-9]+/g, '-')
    .replace(/^-+|-+$/g, '');
  return `${OWN_LAYOUT_PREFIX}${slug || 'layout'}`;
}

function gridPlace(code: string): { row: number; pos: number } | null {
  for (let row = 0; row < CODE_GRID.length; row++) {
    const pos = CODE_GRID[row].indexOf(code);
    if (pos >= 0) return { row, pos };
  }
  return null;
}

/** Checks a parsed file; the first fault found is the message. */
export function validateLayoutFile(doc: unknown): LayoutFileResult {
  const fail = (error: string): LayoutFileResult => ({ ok: false, error });
  if (!isPlainObject(doc) || doc.format !== LAYOUT_FILE_FORMAT) {
    return fail(`Die Datei ist keine Layoutdatei: ihr fehlt ${q('format')}: ${q(LAYOUT_FILE_FORMAT)}.`);
  }
  if (doc.version !== LAYOUT_FILE_VERSION) {
    return fail(
      `Die Layoutdatei hat die Version ${q(String(doc.version))}; gelesen wird Version ${LAYOUT_FILE_VERSION}.`,
    );
  }
  for (const field of Object.keys(doc)) {
    if (!FILE_FIELDS.includes(field)) return fail(`Unbekanntes Feld ${q(field)} in der Layoutdatei.`);
  }
  const name = typeof doc.name === 'string' ? doc.name.trim() : '';
  if (name === '') return fail(`Der Name des Layouts (${q('name')}) fehlt oder ist leer.`);
  if (Array.from(name).length > MAX_NAME_LENGTH) {
    return fail(`Der Name des Layouts ist länger als ${MAX_NAME_LENGTH} Zeichen.`);
  }
  const language = doc.language;
  if (typeof language !== 'string' || !Object.prototype.hasOwnProperty.call(REQUIRED_LETTERS, language)) {
    return fail(`Die Sprache ${q(String(language))} wird nicht geübt; erlaubt sind ${q('de')} und ${q('en')}.`);
  }
  if (!Array.isArray(doc.keys) || doc.keys.length === 0) {
    return fail(`${q('keys')} muss eine Liste der Tasten sein.`);
  }

  const keys: LayoutFileKey[] = [];
  const seenCodes = new Set<string>();
  let usesAltGr = false;
  let usesMods = false;
  for (let i = 0; i < doc.keys.length; i++) {
    const raw: unknown = doc.keys[i];
    const n = i + 1;
    if (!isPlainObject(raw)) return fail(`Taste ${n} ist kein Objekt.`);
    const code = raw.code;
    if (typeof code !== 'string' || gridPlace(code) === null) {
      return fail(`Taste ${n}: unbekannter Tastencode ${q(String(code))}.`);
    }
    const where = `Taste ${n} (${q(code)})`;
    if (seenCodes.has(code)) return fail(`${where} kommt zweimal vor.`);
    seenCodes.add(code);
    for (const field of Object.keys(raw)) {
      if (!KEY_FIELDS.includes(field)) return fail(`${where}: unbekanntes Feld ${q(field)}.`);
    }
    if (!isFinger(raw.finger)) {
      return fail(`${where}: ungültiger Finger ${q(String(raw.finger))}; erlaubt sind ${FINGERS.join(', ')}.`);
    }
    const key: LayoutFileKey = { code, finger: raw.finger, normal: '' };
    for (const level of LEVEL_FIELDS) {
      const value = raw[level];
      if (value === undefined) {
        if (level === 'normal') return fail(`${where}: ${q('normal')} fehlt.`);
        continue;
      }
      // An empty normal level is a dead key: drawn, typing nothing.
      if (level === 'normal' && value === '') continue;
      if (typeof value !== 'string' || value.length !== 1) {
        return fail(`${where}, Ebene ${q(level)}: ${q(String(value))} ist nicht genau ein Zeichen.`);
      }
      if (INVISIBLE.test(value)) return fail(`${where}, Ebene ${q(level)}: das Zeichen ist unsichtbar.`);
      key[level] = value;
    }
    if (key.altgr !== undefined) usesAltGr = true;
    if (key.mod3 !== undefined || key.mod4 !== undefined) usesMods = true;
    if (usesAltGr && usesMods) {
      return fail(`${where}: AltGr und Mod3/Mod4 gehen nicht zusammen in einem Layout.`);
    }
    keys.push(key);
  }
  if (usesMods) {
    for (const modifier of MOD_LEVEL_MODIFIERS) {
      if (seenCodes.has(modifier.code)) {
        return fail(
          `Die Taste ${q(modifier.code)} ist in einem Layout mit Mod3/Mod4 eine Umschalttaste und trägt keine Zeichen.`,
        );
      }
    }
  }

  // No character twice on one level: a key press could then not be told from another.
  for (const level of LEVEL_FIELDS) {
    const onLevel = new Map<string, string>();
    for (const key of keys) {
      const char = key[level];
      if (char === undefined || char === '') continue;
      const other = onLevel.get(char);
      if (other !== undefined) {
        return fail(`Das Zeichen ${q(char)} liegt auf der Ebene ${q(level)} zweimal (${q(other)} und ${q(key.code)}).`);
      }
      onLevel.set(char, key.code);
    }
  }

  const file: LayoutFile = {
    format: LAYOUT_FILE_FORMAT,
    version: LAYOUT_FILE_VERSION,
    name,
    language: language as LayoutFile['language'],
    keys,
  };
  const layout = layoutFromFile(file);
  const typed = new Set<string>();
  for (const key of layout.keys) {
    for (const level of TAUGHT_LEVELS) {
      const char = key[level];
      if (char !== undefined) typed.add(char);
    }
  }
  for (const letter of REQUIRED_LETTERS[language]) {
    if (!typed.has(letter))
      return fail(`Dem Layout fehlt der Buchstabe ${q(letter)}, den die Sprache ${q(language)} braucht.`);
  }
  return { ok: true, file, layout };
}

/**
 * The files of a stored list that still pass the checks, in their order; a later file with the same
 * id wins. A damaged entry (a hand-edited record, a file from a later version) is dropped.
 */
export function cleanLayoutFiles(value: unknown): LayoutFile[] {
  if (!Array.isArray(value)) return [];
  const byId = new Map<string, LayoutFile>();
  for (const entry of value) {
    const result = validateLayoutFile(entry);
    if (result.ok) {
      byId.delete(result.layout.id);
      byId.set(result.layout.id, result.file);
    }
  }
  return [...byId.values()];
}

/** Reads the text of a layout file: JSON first, then the checks above. */
export function parseLayoutFile(text: string): LayoutFileResult {
  if (text.length > MAX_LAYOUT_FILE_BYTES) {
    return {
      ok: false,
      error: `Die Datei ist zu groß für eine Layoutdatei (höchstens ${MAX_LAYOUT_FILE_BYTES / 1024} KB).`,
    };
  }
  let doc: unknown;
  try {
    doc = JSON.parse(text);
  } catch {
    return { ok: false, error: 'Die Datei ist kein gültiges JSON.' };
  }
  return validateLayoutFile(doc);
}

/** The layout a checked file describes; keys in grid order, Space added. */
export function layoutFromFile(file: LayoutFile): Layout {
  const usesMods = file.keys.some((k) => k.mod3 !== undefined || k.mod4 !== undefined);
  const levels: readonly KeyLevel[] = usesMods ? ['normal', 'shift', 'mod3', 'mod4'] : ['normal', 'shift', 'altgr'];
  const byCode = new Map(file.keys.map((k) => [k.code, k]));
  // Written as compact rows so that a file and a built-in layout are expanded by the same code;
  // the file's fingers then replace the grid's.
  const rows = CODE_GRID.map((codes) =>
    codes.map((code) => {
      const key = byCode.get(code);
      if (!key) return '';
      return levels.map((level) => key[level] ?? '').join(' ');
    }),
  );
  const keys = buildLayoutKeys(rows, levels).map((key): LayoutKey => {
    const finger = byCode.get(key.code)?.finger;
    return finger === undefined || finger === key.finger ? key : Object.freeze({ ...key, finger });
  });
  return Object.freeze({
    id: ownLayoutId(file.name),
    name: file.name,
    language: file.language,
    languages: Object.freeze([file.language]),
    levels: Object.freeze(levels),
    modifiers: usesMods ? MOD_LEVEL_MODIFIERS : Object.freeze([]),
    keys: Object.freeze(keys),
    own: true,
  });
}

/** A layout written as a file of this form (the blank's key is implied and left out). */
export function layoutToFile(layout: Layout): LayoutFile {
  const language: LayoutFile['language'] = layout.languages.includes('de') ? 'de' : 'en';
  const keys: LayoutFileKey[] = layout.keys
    .filter((key) => key.code !== 'Space')
    .map((key) => {
      const entry: LayoutFileKey = { code: key.code, finger: key.finger, normal: key.normal };
      for (const level of LEVEL_FIELDS) {
        const char = key[level];
        if (level !== 'normal' && char !== undefined) entry[level] = char;
      }
      return entry;
    });
  return { format: LAYOUT_FILE_FORMAT, version: LAYOUT_FILE_VERSION, name: layout.name, language, keys };
}
