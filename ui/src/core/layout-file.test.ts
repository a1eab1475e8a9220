import { describe, expect, it } from 'vitest';
import { layoutToFile, ownLayoutId, parseLayoutFile, validateLayoutFile, type LayoutFile } from './layout-file';
import { charForKeyEvent, layoutById, LAYOUTS } from './layouts';

const qwertzFile = (): LayoutFile => layoutToFile(layoutById('qwertz-de'));

/** The QWERTZ file with one change made by `edit`. */
function edited(edit: (file: Record<string, unknown> & LayoutFile) => void): unknown {
  const file = JSON.parse(JSON.stringify(qwertzFile())) as Record<string, unknown> & LayoutFile;
  edit(file);
  return file;
}

describe('layout files', () => {
  it.each(LAYOUTS)('$id written out and read back is the same board', (layout) => {
    const result = parseLayoutFile(JSON.stringify(layoutToFile(layout)));
    if (!result.ok) throw new Error(result.error);
    expect(result.layout.keys).toEqual(layout.keys);
    expect(result.layout.levels).toEqual(layout.levels);
    expect(result.layout.modifiers).toEqual(layout.modifiers);
    expect(result.layout.id).toBe(ownLayoutId(layout.name));
    expect(result.layout.own).toBe(true);
  });

  it('takes the fingers from the file, not from the grid', () => {
    const result = validateLayoutFile(
      edited((file) => {
        file.keys[0].finger = 'L4';
      }),
    );
    if (!result.ok) throw new Error(result.error);
    expect(result.layout.keys[0]).toMatchObject({ code: 'Backquote', finger: 'L4' });
  });

  it('gives a Mod3 file the Neo modifiers', () => {
    const result = validateLayoutFile(
      edited((file) => {
        file.keys = file.keys.filter((k) => k.code !== 'Backslash' && k.code !== 'IntlBackslash');
        for (const key of file.keys) delete key.altgr;
        file.keys[20].mod3 = '{';
      }),
    );
    if (!result.ok) throw new Error(result.error);
    const press = { code: file20Code(), key: '', shiftKey: false, altGraph: false, mod3: true };
    expect(charForKeyEvent(press, result.layout, 'physical')).toBe('{');
  });

  it.each([
    ['not JSON', '{', 'Die Datei ist kein gültiges JSON.'],
    [
      'another kind of file',
      '{"format":"x"}',
      'Die Datei ist keine Layoutdatei: ihr fehlt „format“: „tastora-layout“.',
    ],
    [
      'a later version',
      JSON.stringify(edited((f) => ((f as Record<string, unknown>).version = 2))),
      'Die Layoutdatei hat die Version „2“; gelesen wird Version 1.',
    ],
    ['too large', ' '.repeat(300 * 1024), 'Die Datei ist zu groß für eine Layoutdatei (höchstens 256 KB).'],
  ])('rejects %s', (_name, text, message) => {
    expect(parseLayoutFile(text)).toEqual({ ok: false, error: message });
  });

  it.each([
    [
      'an unknown field',
      (f: Record<string, unknown>) => (f.farbe = 'rot'),
      'Unbekanntes Feld „farbe“ in der Layoutdatei.',
    ],
    ['an empty name', (f: LayoutFile) => (f.name = '  '), 'Der Name des Layouts („name“) fehlt oder ist leer.'],
    ['a long name', (f: LayoutFile) => (f.name = 'x'.repeat(41)), 'Der Name des Layouts ist länger als 40 Zeichen.'],
    [
      'a language not practised',
      (f: LayoutFile) => ((f as { language: string }).language = 'fr'),
      'Die Sprache „fr“ wird nicht geübt; erlaubt sind „de“ und „en“.',
    ],
    ['no keys', (f: LayoutFile) => (f.keys = []), '„keys“ muss eine Liste der Tasten sein.'],
    ['a key that is no object', (f: LayoutFile) => ((f.keys as unknown[])[2] = 'q'), 'Taste 3 ist kein Objekt.'],
    ['an unknown code', (f: LayoutFile) => (f.keys[2].code = 'KeyÄ'), 'Taste 3: unbekannter Tastencode „KeyÄ“.'],
    ['a code twice', (f: LayoutFile) => (f.keys[2].code = 'Digit1'), 'Taste 3 („Digit1“) kommt zweimal vor.'],
    [
      'an unknown key field',
      (f: LayoutFile) => ((f.keys[2] as unknown as Record<string, string>).alt = 'x'),
      'Taste 3 („Digit2“): unbekanntes Feld „alt“.',
    ],
    [
      'a wrong finger',
      (f: LayoutFile) => ((f.keys[2] as { finger: string }).finger = 'L6'),
      'Taste 3 („Digit2“): ungültiger Finger „L6“; erlaubt sind L5, L4, L3, L2, L1, R1, R2, R3, R4, R5.',
    ],
    [
      'a missing normal level',
      (f: LayoutFile) => delete (f.keys[2] as Partial<LayoutFile['keys'][0]>).normal,
      'Taste 3 („Digit2“): „normal“ fehlt.',
    ],
    [
      'two characters on a level',
      (f: LayoutFile) => (f.keys[2].shift = '""'),
      'Taste 3 („Digit2“), Ebene „shift“: „""“ ist nicht genau ein Zeichen.',
    ],
    [
      'an invisible character',
      (f: LayoutFile) => (f.keys[2].shift = '\u00a0'),
      'Taste 3 („Digit2“), Ebene „shift“: das Zeichen ist unsichtbar.',
    ],
    [
      'AltGr beside Mod3',
      (f: LayoutFile) => (f.keys[20].mod3 = '…'),
      `Taste 21 („${file20Code()}“): AltGr und Mod3/Mod4 gehen nicht zusammen in einem Layout.`,
    ],
    [
      'a character twice on one level',
      (f: LayoutFile) => (f.keys[2].normal = '1'),
      'Das Zeichen „1“ liegt auf der Ebene „normal“ zweimal („Digit1“ und „Digit2“).',
    ],
    [
      'a missing letter',
      (f: LayoutFile) => (f.keys = f.keys.filter((k) => k.normal !== 'ä')),
      'Dem Layout fehlt der Buchstabe „ä“, den die Sprache „de“ braucht.',
    ],
  ])('rejects %s with a message naming it', (_name, edit, message) => {
    expect(validateLayoutFile(edited(edit as (f: Record<string, unknown> & LayoutFile) => void))).toEqual({
      ok: false,
      error: message,
    });
  });

  it('rejects characters on the Mod3 and Mod4 keys of a Mod3 file', () => {
    const result = validateLayoutFile(
      edited((file) => {
        for (const key of file.keys) delete key.altgr;
        file.keys[20].mod3 = '{';
      }),
    );
    expect(result).toEqual({
      ok: false,
      error: 'Die Taste „Backslash“ ist in einem Layout mit Mod3/Mod4 eine Umschalttaste und trägt keine Zeichen.',
    });
  });

  it.each([
    ['Mein Layout', 'eigen-mein-layout'],
    ['Straße Ölß', 'eigen-strasse-olss'],
    ['!!!', 'eigen-layout'],
  ])('names %j by the id %s', (name, id) => {
    expect(ownLayoutId(name)).toBe(id);
  });
});

function file20Code(): string {
  return qwertzFile().keys[20].code;
}
