// @vitest-environment jsdom
import { beforeEach, describe, expect, it } from 'vitest';
import { layoutById } from '../core';
import { hintFor } from './hint';
import { drawKeyboard, markNextKey, renderHint } from './hint.dom';

const de = layoutById('qwertz-de');
const us = layoutById('qwerty-us');

describe('renderHint', () => {
  let line: HTMLElement;
  beforeEach(() => {
    document.body.innerHTML = '<p id="hint" class="input-hint is-idle" role="status"></p>';
    line = document.getElementById('hint')!;
  });

  it('draws one pill per segment with classes, colours and the whole text as label', () => {
    renderHint(line, hintFor('A', de));
    expect(line.classList.contains('is-idle')).toBe(false);
    expect(line.getAttribute('aria-label')).toBe(hintFor('A', de).text);
    const spans = Array.from(line.children) as HTMLElement[];
    expect(spans.map((s) => `${s.className}=${s.textContent}`)).toEqual([
      'hint-char=A',
      'hint-finger=Linker kleiner Finger',
      'hint-mod=+ Rechte Umschalttaste',
      'hint-finger hint-mod-finger=Rechter kleiner Finger',
    ]);
    expect(spans[0].style.backgroundColor).toBe('var(--finger-5)');
    expect(spans[0].style.color).toBe('rgb(0, 0, 0)');
    expect(spans[2].getAttribute('style')).toBeNull();
  });

  it('clears content and label when it becomes idle', () => {
    renderHint(line, hintFor('€', de));
    renderHint(line, hintFor(null, de));
    expect(line.classList.contains('is-idle')).toBe(true);
    expect(line.childNodes.length).toBe(0);
    expect(line.hasAttribute('aria-label')).toBe(false);
  });

  /** What the line shows: idle class, label and each pill's class, text and colours. */
  function shown(el: HTMLElement): string {
    const pills = Array.from(el.children as HTMLCollectionOf<HTMLElement>, (span) =>
      [span.className, span.textContent, span.style.backgroundColor, span.style.color].join('|'),
    );
    return [el.className, el.getAttribute('aria-label') ?? '-', ...pills].join(' / ');
  }

  it('drawn over an earlier hint, looks exactly as drawn on an empty line', () => {
    // Pairs of the same shape (colours and texts change in place) and of different shapes.
    const sequence: [string | null, typeof de][] = [
      ['f', de],
      ['j', de],
      ['j', de],
      [' ', de],
      ['A', de],
      ['P', de],
      ['€', de],
      ['@', de],
      [null, de],
      ['ß', us],
      ['ä', us],
      ['f', de],
      [null, de],
      [null, de],
      ['H', de],
    ];
    const fresh = document.createElement('p');
    for (const [char, layout] of sequence) {
      const hint = hintFor(char, layout);
      renderHint(line, hint);
      fresh.className = 'input-hint is-idle';
      fresh.replaceChildren();
      renderHint(fresh, hint);
      expect(shown(line), `${layout.id} ${char}`).toBe(shown(fresh));
    }
  });

  it('keeps its pills when only texts and colours change', () => {
    renderHint(line, hintFor('f', de));
    const before = Array.from(line.children);
    renderHint(line, hintFor('k', de));
    expect(Array.from(line.children)).toEqual(before);
    expect(line.children[0].textContent).toBe('k');
  });

  it('draws again when something else emptied the line', () => {
    const hint = hintFor('f', de);
    renderHint(line, hint);
    line.replaceChildren();
    renderHint(line, hint);
    expect(Array.from(line.children, (span) => span.textContent)).toEqual(['f', 'Linker Zeigefinger']);
  });

  it('shows an untypeable character as one grey segment', () => {
    renderHint(line, hintFor('ß', us));
    expect(line.innerHTML).toBe('<span class="hint-unknown">ß: keine Fingerzuordnung in diesem Layout</span>');
  });
});

describe('on-screen keyboard', () => {
  let kbd: HTMLElement;
  beforeEach(() => {
    document.body.innerHTML = '<div id="kbd" class="kbd" aria-hidden="true"></div>';
    kbd = document.getElementById('kbd')!;
  });

  /** The normal characters of one drawn row, as "z x c". */
  function rowChars(row: number): string {
    const keys = kbd.querySelectorAll(`.row[data-row="${row}"] .key .key-char`);
    return Array.from(keys, (k) => k.textContent).join(' ');
  }
  const nextCodes = () => Array.from(kbd.querySelectorAll<HTMLElement>('.key.next'), (k) => k.dataset.code);

  it('draws five rows in slot order; qwerty-us has no key before z', () => {
    drawKeyboard(kbd, de);
    expect(kbd.querySelectorAll('.row').length).toBe(5);
    expect(rowChars(2)).toBe('a s d f g h j k l ö ä #');
    expect(rowChars(3)).toBe('< y x c v b n m , . -');
    expect(rowChars(4)).toBe('␣');
    drawKeyboard(kbd, us);
    expect(rowChars(3)).toBe('z x c v b n m , . /');
  });

  it('colours each key by finger, with tooltip and one-letter label', () => {
    drawKeyboard(kbd, de);
    const key = kbd.querySelector<HTMLElement>('[data-code="KeyY"]')!;
    expect(key.className).toBe('key');
    expect(key.title).toBe('rechter Zeigefinger');
    expect(key.querySelector('.key-label')!.textContent).toBe('Z');
    expect(key.style.background).toBe('var(--finger-2)');
    const space = kbd.querySelector<HTMLElement>('[data-code="Space"]')!;
    expect(space.className).toBe('key space');
    expect(space.title).toBe('rechter Daumen');
  });

  it('redrawing for another layout leaves no old key behind', () => {
    drawKeyboard(kbd, de);
    drawKeyboard(kbd, us);
    expect(kbd.querySelectorAll('.key').length).toBe(us.keys.length);
    expect(kbd.querySelector('[data-code="IntlBackslash"]')).toBeNull();
    expect(rowChars(1)).toBe('q w e r t y u i o p [ ]');
  });

  it('highlights exactly the key carrying the next character', () => {
    drawKeyboard(kbd, de);
    markNextKey(kbd, 'f', de);
    expect(nextCodes()).toEqual(['KeyF']);
    markNextKey(kbd, 'A', de); // Shift level: the letter key, no modifier key
    expect(nextCodes()).toEqual(['KeyA']);
    markNextKey(kbd, '\\', de); // AltGr level of the ß key
    expect(nextCodes()).toEqual(['Minus']);
    markNextKey(kbd, '☃', de);
    expect(nextCodes()).toEqual([]);
    markNextKey(kbd, ' ', de);
    expect(nextCodes()).toEqual(['Space']);
    markNextKey(kbd, null, de);
    expect(nextCodes()).toEqual([]);
  });

  it('draws both Shift keys and AltGr beside the character keys, not as character keys', () => {
    drawKeyboard(kbd, de);
    expect(kbd.querySelectorAll('.key').length).toBe(de.keys.length);
    const row = (n: number) =>
      Array.from(kbd.querySelectorAll<HTMLElement>(`.row[data-row="${n}"] > *`), (k) => k.dataset.code);
    expect(row(3)).toEqual([
      'ShiftLeft',
      'IntlBackslash',
      'KeyZ',
      'KeyX',
      'KeyC',
      'KeyV',
      'KeyB',
      'KeyN',
      'KeyM',
      'Comma',
      'Period',
      'Slash',
      'ShiftRight',
    ]);
    expect(row(4)).toEqual(['Space', 'AltRight']);
    expect(kbd.querySelector<HTMLElement>('[data-code="ShiftRight"]')!.title).toBe('Rechte Umschalttaste');
  });

  // The lit modifier is the one the finger hint names: the Shift key of the other hand, or AltGr.
  it.each([
    { char: 'A', key: 'KeyA', modifier: 'ShiftRight' },
    { char: 'P', key: 'KeyP', modifier: 'ShiftLeft' },
    { char: '€', key: 'KeyE', modifier: 'AltRight' },
    { char: 'f', key: 'KeyF', modifier: undefined },
    { char: '☃', key: undefined, modifier: undefined },
  ])('for $char lights $key and $modifier', ({ char, key, modifier }) => {
    drawKeyboard(kbd, de);
    // From a character with another modifier, so that the old one has to go out.
    markNextKey(kbd, '@', de);
    markNextKey(kbd, char, de);
    const lit = Array.from(kbd.querySelectorAll<HTMLElement>('.modkey.next'));
    expect(lit.map((k) => k.dataset.code)).toEqual(modifier ? [modifier] : []);
    expect(nextCodes()).toEqual(key ? [key] : []);
    for (const k of lit) expect(k.style.getPropertyValue('--lit')).toBe('var(--finger-5)');
  });

  describe('on the Neo family', () => {
    const neo = layoutById('neo2-de');
    const codesOf = (n: number) =>
      Array.from(kbd.querySelectorAll<HTMLElement>(`.row[data-row="${n}"] > *`), (k) => k.dataset.code);

    it('draws Mod3 on Caps Lock and left of Enter, Mod4 right of left Shift and on AltGr', () => {
      drawKeyboard(kbd, neo);
      expect(codesOf(2)[0]).toBe('CapsLock');
      expect(codesOf(2).at(-1)).toBe('Backslash');
      expect(codesOf(3).slice(0, 3)).toEqual(['ShiftLeft', 'IntlBackslash', 'KeyZ']);
      expect(codesOf(4)).toEqual(['Space', 'AltRight']);
      const faces = ['CapsLock', 'Backslash', 'IntlBackslash', 'AltRight'].map(
        (code) => kbd.querySelector(`[data-code="${code}"]`)!.textContent,
      );
      expect(faces).toEqual(['M3', 'M3', 'M4', 'M4']);
    });

    // The Mod key of the other hand is lit, and the keys show the layer the character is on.
    it.each([
      { char: '(', key: 'KeyJ', modifier: 'CapsLock', layer: 'mod3', face: '…' },
      { char: '/', key: 'KeyS', modifier: 'Backslash', layer: 'mod3', face: '…' },
      { char: '·', key: 'Digit5', modifier: 'AltRight', layer: 'mod4', face: '' },
      { char: 'A', key: 'KeyD', modifier: 'ShiftRight', layer: 'normal', face: 'x' },
      { char: 'a', key: 'KeyD', modifier: undefined, layer: 'normal', face: 'x' },
    ])('for $char lights $key and $modifier on layer $layer', ({ char, key, modifier, layer, face }) => {
      drawKeyboard(kbd, neo);
      markNextKey(kbd, '{', neo);
      markNextKey(kbd, char, neo);
      const lit = Array.from(kbd.querySelectorAll<HTMLElement>('.modkey.next'), (k) => k.dataset.code);
      expect(lit).toEqual(modifier ? [modifier] : []);
      expect(nextCodes()).toEqual([key]);
      expect(kbd.dataset.layer).toBe(layer);
      expect(kbd.querySelector('[data-code="KeyQ"] .key-char')!.textContent).toBe(face);
    });
  });

  it('highlights on the new keys after a redraw', () => {
    drawKeyboard(kbd, de);
    markNextKey(kbd, 'z', de);
    drawKeyboard(kbd, us);
    markNextKey(kbd, 'z', us);
    expect(nextCodes()).toEqual(['KeyZ']);
  });

  it('also works on keys that were drawn elsewhere', () => {
    kbd.innerHTML =
      '<div class="row"><div class="key next" data-code="KeyQ"></div><div class="key" data-code="KeyA"></div></div>';
    markNextKey(kbd, 'a', de);
    expect(nextCodes()).toEqual(['KeyA']);
  });
});
