import { describe, expect, it } from 'vitest';
import { fullPlan, generateExtraExercise, sentencesFor } from './extra-lessons';
import { isExtraLesson } from './lessons';
import { generateExercise } from './generator';
import {
  charForKeyEvent,
  fingerForChar,
  heldModifiers,
  keyForChar,
  layoutById,
  LAYOUTS,
  spellFor,
  taughtCharacters,
  type KeyInput,
  type KeyLevel,
  type Layout,
} from './layouts';
import { buildLessons } from './lessons';
import { makeRng } from './random';
import { wordListFor } from './words';

// Characters read from the system keyboard tables, a few per layout and level: letters moved by
// the Neo successors, the third layer they share with Neo, and the Swiss and Dvorak oddities.
const FACTS: [id: string, code: string, level: KeyLevel, char: string][] = [
  ['neo2-de', 'KeyD', 'normal', 'a'],
  ['neo2-de', 'KeyQ', 'mod3', '…'],
  ['neo2-de', 'KeyE', 'mod3', '['],
  ['neo2-de', 'KeyF', 'mod3', '}'],
  ['neo2-de', 'KeyJ', 'mod3', '('],
  ['neo2-de', 'Quote', 'mod3', '@'],
  ['neo2-de', 'KeyZ', 'mod3', '#'],
  ['neo2-de', 'Digit6', 'shift', '$'],
  ['neo2-de', 'Digit9', 'shift', '“'],
  ['neo2-de', 'BracketLeft', 'normal', 'ß'],
  ['neo2-de', 'KeyU', 'mod4', '7'],
  ['neo2-de', 'KeyM', 'mod4', '1'],
  ['bone-de', 'KeyA', 'normal', 'c'],
  ['bone-de', 'KeyA', 'mod3', '\\'],
  ['bone-de', 'KeyR', 'normal', 'a'],
  ['bone-de', 'Slash', 'normal', 'k'],
  ['koy-de', 'KeyW', 'normal', '.'],
  ['koy-de', 'KeyW', 'mod3', '_'],
  ['koy-de', 'Quote', 'normal', 'f'],
  ['adnw-de', 'KeyR', 'normal', '.'],
  ['adnw-de', 'Quote', 'normal', 'ß'],
  ['adnw-de', 'Quote', 'mod3', '@'],
  ['qwertz-ch', 'Semicolon', 'shift', 'é'],
  ['qwertz-ch', 'Quote', 'shift', 'à'],
  ['qwertz-ch', 'BracketLeft', 'shift', 'è'],
  ['qwertz-ch', 'Backslash', 'normal', '$'],
  ['qwertz-ch', 'Digit2', 'altgr', '@'],
  ['qwertz-ch', 'Digit7', 'altgr', '|'],
  ['qwertz-ch', 'IntlBackslash', 'altgr', '\\'],
  ['qwertz-ch-fr', 'Semicolon', 'normal', 'é'],
  ['qwertz-ch-fr', 'Semicolon', 'shift', 'ö'],
  ['dvorak-de', 'KeyQ', 'normal', 'ü'],
  ['dvorak-de', 'BracketLeft', 'normal', '?'],
  ['dvorak-de', 'BracketLeft', 'shift', 'ß'],
  ['dvorak-de', 'IntlBackslash', 'normal', 'ä'],
  ['dvorak-de', 'Backslash', 'normal', '-'],
  ['dvorak-de', 'Slash', 'normal', '#'],
];

/** The key press that types a level in physical mode, with the layout's own modifiers. */
function pressFor(code: string, level: KeyLevel): KeyInput {
  return {
    code,
    key: '',
    shiftKey: level === 'shift',
    altGraph: level === 'altgr',
    mod3: level === 'mod3',
    mod4: level === 'mod4',
  };
}

describe('the layouts beyond QWERTZ and QWERTY', () => {
  it.each(FACTS)('%s: %s at %s types %j', (id, code, level, char) => {
    const layout = layoutById(id);
    expect(layout.id).toBe(id);
    expect(charForKeyEvent(pressFor(code, level), layout, 'physical')).toBe(char);
  });

  it.each(LAYOUTS)('$id: every code once, no character twice on one level', (layout) => {
    const codes = layout.keys.map((k) => k.code);
    expect(new Set(codes).size).toBe(codes.length);
    for (const level of layout.levels) {
      const chars = layout.keys.map((k) => k[level]).filter((c) => c !== undefined && c !== '');
      expect(new Set(chars).size, level).toBe(chars.length);
      for (const c of chars) expect(c).toHaveLength(1);
    }
  });

  it.each(LAYOUTS)('$id: every taught character has one key, level and finger, and that press types it', (layout) => {
    for (const char of taughtCharacters(layout)) {
      const location = keyForChar(char, layout);
      expect(location, char).not.toBeNull();
      if (!location) continue;
      expect(location.level, char).not.toBe('mod4');
      const key = layout.keys.find((k) => k.code === location.code);
      expect(fingerForChar(char, layout)).toBe(key?.finger);
      expect(charForKeyEvent(pressFor(location.code, location.level), layout, 'physical'), char).toBe(char);
    }
  });

  it('teaches the fourth layer nowhere, though the keyboard shows it', () => {
    const neo = layoutById('neo2-de');
    expect(taughtCharacters(neo).has('¿')).toBe(false);
    expect(keyForChar('¿', neo)).toEqual({ code: 'KeyH', level: 'mod4' });
    // A digit of the number block is the number row's digit, at its first layer.
    expect(keyForChar('7', neo)).toEqual({ code: 'Digit7', level: 'normal' });
    // "-" is on the number row's first layer and on the third: the first layer comes first.
    expect(keyForChar('-', neo)).toEqual({ code: 'Minus', level: 'normal' });
  });

  it.each([
    ['neo2-de', 'u i a e o s n r t d y'],
    ['bone-de', 'c t i e o b n r s g q'],
    ['koy-de', 'h a e i u d t r n s f'],
    // ß sits in AdNW's home row, but waits for the lesson of ä, ü and ß as everywhere.
    ['adnw-de', 'h i e a o d t r n s'],
    ['qwertz-ch', 'a s d f g h j k l ö'],
    ['dvorak-de', 'a o e i u h d r n s l'],
  ])('%s: the first German lesson is its home row, %s', (id, expected) => {
    expect(buildLessons(layoutById(id), 'de')[0].newChars.join(' ')).toBe(expected);
  });

  it("teaches the Neo family's third-layer symbols in the symbol lesson", () => {
    const symbols = fullPlan(layoutById('neo2-de'), 'de').find((l) => isExtraLesson(l) && l.kind === 'symbols');
    expect(symbols?.newChars.join('')).toBe(',.-;:!?"\'()/[]{}<>=+*&@#$%|\\~_^`');
  });
});

describe('Mod3 and Mod4 in physical mode', () => {
  const neo = layoutById('neo2-de');
  const press = (code: string, mods: Partial<KeyInput> = {}): KeyInput => ({
    code,
    key: '',
    shiftKey: false,
    altGraph: false,
    ...mods,
  });
  it.each([
    { name: 'KeyD alone', input: press('KeyD'), expected: 'a' },
    { name: 'Shift+KeyD', input: press('KeyD', { shiftKey: true }), expected: 'A' },
    { name: 'Mod3+KeyQ', input: press('KeyQ', { mod3: true }), expected: '…' },
    { name: 'Shift+Mod3 (Greek) is not taught', input: press('KeyQ', { mod3: true, shiftKey: true }), expected: null },
    { name: 'AltGr is the right Mod4', input: press('KeyJ', { altGraph: true }), expected: '4' },
    { name: 'left Mod4 likewise', input: press('KeyJ', { mod4: true }), expected: '4' },
    { name: 'Mod3+Mod4 is not taught', input: press('KeyJ', { mod3: true, mod4: true }), expected: null },
    { name: 'a fourth layer without character', input: press('KeyA', { mod4: true }), expected: null },
    { name: 'Caps Lock types nothing', input: press('CapsLock', { key: 'CapsLock' }), expected: null },
    { name: 'the key left of Enter is Mod3', input: press('Backslash', { key: '#' }), expected: null },
    { name: 'the key right of left Shift is Mod4', input: press('IntlBackslash', { key: '<' }), expected: null },
    { name: 'a dead key types nothing', input: press('Backquote', { key: 'Dead' }), expected: null },
    { name: "the system's own character is not looked at", input: press('KeyD', { key: 'D' }), expected: 'a' },
  ])('$name', ({ input, expected }) => {
    expect(charForKeyEvent(input, neo, 'physical')).toBe(expected);
  });

  it('Mod3 on a layout without it changes nothing', () => {
    expect(charForKeyEvent(press('KeyQ', { mod3: true }), layoutById('qwertz-de'), 'physical')).toBe('q');
  });

  it.each([
    [['CapsLock'], { mod3: true, mod4: false }],
    [['Backslash', 'KeyQ'], { mod3: true, mod4: false }],
    [['IntlBackslash'], { mod3: false, mod4: true }],
    [['AltRight', 'CapsLock'], { mod3: true, mod4: true }],
    [['ShiftLeft'], { mod3: false, mod4: false }],
  ])('held %j gives %j on Neo', (codes, expected) => {
    expect(heldModifiers(neo, new Set(codes))).toEqual(expected);
  });

  it('held Caps Lock is no modifier on QWERTZ', () => {
    expect(heldModifiers(layoutById('qwertz-de'), new Set(['CapsLock']))).toEqual({ mod3: false, mod4: false });
  });
});

describe('practice text for the layout', () => {
  it.each([
    ['qwertz-ch', 'Straße, Fuß und ẞ', 'Strasse, Fuss und SS'],
    ['qwertz-de', 'Straße, Fuß und ẞ', 'Straße, Fuß und SS'],
    ['neo2-de', 'Straße, Fuß und ẞ', 'Straße, Fuß und ẞ'],
    ['qwertz-ch', 'ohne', 'ohne'],
  ])('%s writes %j as %j', (id, text, expected) => {
    expect(spellFor(text, layoutById(id))).toBe(expected);
  });

  // Every lesson of every layout, with the words and sentences spelled for it: nothing the layout
  // cannot type may come up.
  it.each(LAYOUTS.map((layout): [string, Layout] => [layout.id, layout]))(
    '%s: exercises hold only characters the layout types',
    (_id, layout) => {
      const language = layout.languages.includes('de') ? 'de' : 'en';
      const typed = taughtCharacters(layout);
      const words = wordListFor(language).map((w) => spellFor(w, layout));
      const sentences = sentencesFor(language).map((s) => spellFor(s, layout));
      const rng = makeRng(7);
      for (const lesson of fullPlan(layout, language)) {
        const text = isExtraLesson(lesson)
          ? generateExtraExercise(lesson, words, 120, rng, null, [], sentences)
          : generateExercise(lesson, words, 120, rng, null, []);
        const stray = Array.from(text).filter((c) => !typed.has(c));
        expect(stray, `lesson ${lesson.index}`).toEqual([]);
      }
    },
  );
});
