import { describe, expect, it } from 'vitest';
import {
  buildLayoutKeys,
  charForKeyEvent,
  fingerForChar,
  keyForChar,
  layoutById,
  LAYOUTS,
  type InputMode,
  type KeyInput,
  type LayoutKey,
} from './layouts';

const de = layoutById('qwertz-de');
const us = layoutById('qwerty-us');

// Reference key table, written out per physical key:
// code finger | German normal shift altgr | US normal shift; "–" marks an absent level (or key).
const TABLE: string[][] = [
  [
    'Backquote L5 ^ ° – ` ~',
    'Digit1 L5 1 ! – 1 !',
    'Digit2 L4 2 " – 2 @',
    'Digit3 L3 3 § – 3 #',
    'Digit4 L2 4 $ – 4 $',
    'Digit5 L2 5 % – 5 %',
    'Digit6 R2 6 & – 6 ^',
    'Digit7 R2 7 / { 7 &',
    'Digit8 R3 8 ( [ 8 *',
    'Digit9 R4 9 ) ] 9 (',
    'Digit0 R5 0 = } 0 )',
    'Minus R5 ß ? \\ - _',
    'Equal R5 ´ ` – = +',
  ],
  [
    'KeyQ L5 q Q @ q Q',
    'KeyW L4 w W – w W',
    'KeyE L3 e E € e E',
    'KeyR L2 r R – r R',
    'KeyT L2 t T – t T',
    'KeyY R2 z Z – y Y',
    'KeyU R2 u U – u U',
    'KeyI R3 i I – i I',
    'KeyO R4 o O – o O',
    'KeyP R5 p P – p P',
    'BracketLeft R5 ü Ü – [ {',
    'BracketRight R5 + * ~ ] }',
  ],
  [
    'KeyA L5 a A – a A',
    'KeyS L4 s S – s S',
    'KeyD L3 d D – d D',
    'KeyF L2 f F – f F',
    'KeyG L2 g G – g G',
    'KeyH R2 h H – h H',
    'KeyJ R2 j J – j J',
    'KeyK R3 k K – k K',
    'KeyL R4 l L – l L',
    'Semicolon R5 ö Ö – ; :',
    'Quote R5 ä Ä – \' "',
    "Backslash R5 # ' – \\ |",
  ],
  [
    'IntlBackslash L5 < > | – –',
    'KeyZ L5 y Y – z Z',
    'KeyX L4 x X – x X',
    'KeyC L3 c C – c C',
    'KeyV L2 v V – v V',
    'KeyB L2 b B – b B',
    'KeyN R2 n N – n N',
    'KeyM R2 m M – m M',
    'Comma R3 , ; – , <',
    'Period R4 . : – . >',
    'Slash R5 - _ – / ?',
  ],
];

function expectedKeys(which: 'de' | 'us'): LayoutKey[] {
  const keys: LayoutKey[] = [];
  TABLE.forEach((cells, row) =>
    cells.forEach((line, pos) => {
      const [code, finger, deN, deS, deA, usN, usS] = line.split(' ');
      const [normal, shift, altgr] = which === 'de' ? [deN, deS, deA] : [usN, usS, '–'];
      if (normal === '–') return;
      const key: Record<string, unknown> = { code, normal, finger, row, pos };
      if (shift !== '–') key.shift = shift;
      if (altgr !== '–') key.altgr = altgr;
      keys.push(key as unknown as LayoutKey);
    }),
  );
  keys.push({ code: 'Space', normal: ' ', finger: 'R1', row: 4, pos: 0 });
  return keys;
}

describe('built-in layouts', () => {
  it('lists qwertz-de first, then qwerty-us, then the other boards', () => {
    expect(LAYOUTS.map((l) => [l.id, l.name, l.language])).toEqual([
      ['qwertz-de', 'QWERTZ (Deutschland)', 'de'],
      ['qwerty-us', 'QWERTY (US)', 'en'],
      ['qwertz-ch', 'QWERTZ (Schweiz)', 'de'],
      ['qwertz-ch-fr', 'QWERTZ (Schweiz, Französisch)', 'fr'],
      ['neo2-de', 'Neo 2', 'de'],
      ['bone-de', 'Bone', 'de'],
      ['koy-de', 'KOY', 'de'],
      ['adnw-de', 'AdNW', 'de'],
      ['dvorak-de', 'Dvorak (Deutsch)', 'de'],
    ]);
  });

  it.each([
    { layout: de, which: 'de' as const, count: 49 },
    { layout: us, which: 'us' as const, count: 48 },
  ])('$layout.id matches the reference key table with $count keys', ({ layout, which, count }) => {
    expect(layout.keys).toEqual(expectedKeys(which));
    expect(layout.keys).toHaveLength(count);
  });

  // The Neo family repeats "-" and "$" on its third layer, Dvorak its @ on three AltGr levels: for
  // them only the reverse lookup's choice is fixed (see the layout tests beside this file).
  it.each(LAYOUTS.filter((l) => !['neo2-de', 'bone-de', 'koy-de', 'adnw-de', 'dvorak-de'].includes(l.id)))(
    '$id has every code once and every character at most once over all levels',
    (layout) => {
      const codes = layout.keys.map((k) => k.code);
      expect(new Set(codes).size).toBe(codes.length);
      const chars = layout.keys.flatMap((k) => [k.normal, k.shift, k.altgr]).filter((c) => c !== undefined);
      expect(new Set(chars).size).toBe(chars.length);
      for (const c of chars) expect(c).toHaveLength(1);
    },
  );

  it('cannot be altered by a caller', () => {
    expect(Object.isFrozen(de.keys)).toBe(true);
    expect(Object.isFrozen(de.keys[0])).toBe(true);
  });
});

describe('buildLayoutKeys', () => {
  it('keeps slot indices across empty cells, leaves missing levels absent and appends Space', () => {
    expect(buildLayoutKeys([['a A', '', 'b'], [], ['c C Ç']])).toEqual([
      { code: 'Backquote', normal: 'a', shift: 'A', finger: 'L5', row: 0, pos: 0 },
      { code: 'Digit2', normal: 'b', finger: 'L4', row: 0, pos: 2 },
      { code: 'KeyA', normal: 'c', shift: 'C', altgr: 'Ç', finger: 'L5', row: 2, pos: 0 },
      { code: 'Space', normal: ' ', finger: 'R1', row: 4, pos: 0 },
    ]);
  });

  it('ignores cells beyond the code grid instead of inventing keys', () => {
    expect(buildLayoutKeys([['a'], [], [], [], ['x']]).map((k) => k.code)).toEqual(['Backquote', 'Space']);
  });
});

describe('layoutById', () => {
  it.each([
    ['qwerty-us', 'qwerty-us'],
    ['qwertz-de', 'qwertz-de'],
    ['', 'qwertz-de'],
    ['dvorak', 'qwertz-de'],
    [undefined, 'qwertz-de'],
  ])('%j gives %s', (id, expected) => {
    expect(layoutById(id).id).toBe(expected);
  });
});

function press(code: string, mods: Partial<KeyInput> = {}): KeyInput {
  return { code, key: '', shiftKey: false, altGraph: false, ...mods };
}

describe('charForKeyEvent', () => {
  const cases: { name: string; layout: typeof de; mode: InputMode; input: KeyInput; expected: string | null }[] = [
    { name: 'German Y position gives z', layout: de, mode: 'physical', input: press('KeyY'), expected: 'z' },
    {
      name: 'German Y position with Shift gives Z',
      layout: de,
      mode: 'physical',
      input: press('KeyY', { shiftKey: true }),
      expected: 'Z',
    },
    { name: 'German Z position gives y', layout: de, mode: 'physical', input: press('KeyZ'), expected: 'y' },
    { name: 'US Y position gives y', layout: us, mode: 'physical', input: press('KeyY'), expected: 'y' },
    { name: 'US Z position gives z', layout: us, mode: 'physical', input: press('KeyZ'), expected: 'z' },
    {
      name: 'AltGr+Q on German gives @',
      layout: de,
      mode: 'physical',
      input: press('KeyQ', { altGraph: true }),
      expected: '@',
    },
    {
      name: 'AltGr+Q on US gives nothing',
      layout: us,
      mode: 'physical',
      input: press('KeyQ', { altGraph: true }),
      expected: null,
    },
    {
      name: 'AltGr+Shift+E ignores Shift',
      layout: de,
      mode: 'physical',
      input: press('KeyE', { altGraph: true, shiftKey: true }),
      expected: '€',
    },
    {
      name: 'AltGr+A has no character',
      layout: de,
      mode: 'physical',
      input: press('KeyA', { altGraph: true }),
      expected: null,
    },
    {
      name: 'Shift+Space has no character',
      layout: de,
      mode: 'physical',
      input: press('Space', { shiftKey: true }),
      expected: null,
    },
    { name: 'Space gives a blank', layout: us, mode: 'physical', input: press('Space'), expected: ' ' },
    {
      name: 'Enter is on no key',
      layout: de,
      mode: 'physical',
      input: press('Enter', { key: 'Enter' }),
      expected: null,
    },
    {
      name: 'Backspace is on no key',
      layout: de,
      mode: 'physical',
      input: press('Backspace', { key: 'Backspace' }),
      expected: null,
    },
    { name: 'Tab is on no key', layout: de, mode: 'physical', input: press('Tab'), expected: null },
    {
      name: 'ShiftLeft is on no key',
      layout: de,
      mode: 'physical',
      input: press('ShiftLeft', { shiftKey: true }),
      expected: null,
    },
    {
      name: 'IntlBackslash is absent on US',
      layout: us,
      mode: 'physical',
      input: press('IntlBackslash'),
      expected: null,
    },
    { name: 'IntlBackslash on German', layout: de, mode: 'physical', input: press('IntlBackslash'), expected: '<' },
    {
      name: 'Ctrl is not examined',
      layout: de,
      mode: 'physical',
      input: { ...press('KeyA'), ctrlKey: true } as KeyInput,
      expected: 'a',
    },
    {
      name: 'physical mode ignores the OS character',
      layout: de,
      mode: 'physical',
      input: press('KeyY', { key: 'y' }),
      expected: 'z',
    },
    {
      name: 'composition gives nothing (physical)',
      layout: de,
      mode: 'physical',
      input: press('KeyA', { isComposing: true }),
      expected: null,
    },
    {
      name: 'system: Dead gives nothing',
      layout: de,
      mode: 'system',
      input: press('Equal', { key: 'Dead' }),
      expected: null,
    },
    {
      name: 'system: Shift gives nothing',
      layout: de,
      mode: 'system',
      input: press('ShiftLeft', { key: 'Shift' }),
      expected: null,
    },
    {
      name: 'system: Enter gives nothing',
      layout: de,
      mode: 'system',
      input: press('Enter', { key: 'Enter' }),
      expected: null,
    },
    {
      name: 'system: Backspace gives nothing',
      layout: de,
      mode: 'system',
      input: press('Backspace', { key: 'Backspace' }),
      expected: null,
    },
    {
      name: 'system: é comes through though on no key',
      layout: de,
      mode: 'system',
      input: press('KeyE', { key: 'é' }),
      expected: 'é',
    },
    {
      name: 'system: the OS character wins over the position',
      layout: de,
      mode: 'system',
      input: press('KeyY', { key: 'y' }),
      expected: 'y',
    },
    {
      name: 'system: an unknown code still counts',
      layout: us,
      mode: 'system',
      input: press('Lang1', { key: 'ß' }),
      expected: 'ß',
    },
    { name: 'system: empty key gives nothing', layout: de, mode: 'system', input: press('KeyA'), expected: null },
    {
      name: 'system: composition gives nothing',
      layout: de,
      mode: 'system',
      input: press('KeyA', { key: 'a', isComposing: true }),
      expected: null,
    },
  ];
  it.each(cases)('$name', ({ layout, mode, input, expected }) => {
    expect(charForKeyEvent(input, layout, mode)).toBe(expected);
  });
});

describe('keyForChar and fingerForChar', () => {
  it.each([
    ['de', 'ß', { code: 'Minus', level: 'normal' }],
    ['de', '?', { code: 'Minus', level: 'shift' }],
    ['de', '\\', { code: 'Minus', level: 'altgr' }],
    ['us', 'ß', null],
    ['de', 'A', { code: 'KeyA', level: 'shift' }],
    ['de', ' ', { code: 'Space', level: 'normal' }],
    ['us', '"', { code: 'Quote', level: 'shift' }],
    ['de', '"', { code: 'Digit2', level: 'shift' }],
    ['de', 'é', null],
    ['de', '', null],
    ['de', 'ab', null],
  ])('keyForChar on %s of %j gives %j', (which, char, expected) => {
    expect(keyForChar(char as string, which === 'de' ? de : us)).toEqual(expected);
  });

  it.each([
    ['de', 'z', 'R2'],
    ['de', 'y', 'L5'],
    ['de', '<', 'L5'],
    ['de', ' ', 'R1'],
    ['de', '6', 'R2'],
    ['de', 'Ö', 'R5'],
    ['de', '€', 'L3'],
    ['us', 'z', 'L5'],
    ['us', '<', 'R3'],
    ['us', 'ä', null],
    ['de', '\n', null],
  ])('fingerForChar on %s of %j gives %j', (which, char, expected) => {
    expect(fingerForChar(char as string, which === 'de' ? de : us)).toBe(expected);
  });
});
