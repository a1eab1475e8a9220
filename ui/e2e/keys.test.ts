import { describe, expect, it } from 'vitest';
import { LAYOUTS, charForKeyEvent } from '../src/core/layouts';
import { keyEvents, pressFor, virtualKey, type KeyPress } from './keys';

/** One event as "type code key vk", with its text in quotes and "+shift" when Shift is held. */
function render(event: Record<string, unknown>): string {
  const text = event.text === undefined ? '' : ` ${JSON.stringify(event.text)}`;
  const shift = event.modifiers === 8 ? ' +shift' : '';
  return `${event.type} ${event.code} ${event.key} ${event.windowsVirtualKeyCode}${text}${shift}`;
}

describe('key presses', () => {
  it('type every Shift- and base-level character of both layouts back to itself, in physical and in system mode', () => {
    const wrong: string[] = [];
    for (const layout of LAYOUTS) {
      for (const key of layout.keys) {
        for (const char of [key.normal, key.shift]) {
          // A dead key of the Neo family types nothing.
          if (char === undefined || char === '') continue;
          const down = keyEvents(pressFor(char, layout.id)).find((e) => e.type === 'keyDown')!;
          const input = {
            code: String(down.code),
            key: String(down.key),
            shiftKey: down.modifiers === 8,
            altGraph: false,
          };
          const typed = [
            charForKeyEvent(input, layout, 'physical'),
            charForKeyEvent(input, layout, 'system'),
            down.text,
          ];
          if (typed.some((c) => c !== char))
            wrong.push(`${layout.id} ${JSON.stringify(char)} → ${JSON.stringify(typed)}`);
        }
      }
    }
    expect(wrong).toEqual([]);
  });

  it.each<[string, KeyPress, string[]]>([
    [
      'a Shift character inside a press of Shift',
      { code: 'Quote', key: 'Ä', shift: true },
      [
        'rawKeyDown ShiftLeft Shift 16 +shift',
        'keyDown Quote Ä 222 "Ä" +shift',
        'keyUp Quote Ä 222 +shift',
        'keyUp ShiftLeft Shift 16',
      ],
    ],
    [
      'a Mod3 character inside a held Caps Lock',
      { code: 'KeyQ', key: '…', mod3: true },
      ['rawKeyDown CapsLock CapsLock 20', 'keyDown KeyQ … 81 "…"', 'keyUp KeyQ … 81', 'keyUp CapsLock CapsLock 20'],
    ],
    ['a dead key without text', { code: 'Equal', key: 'Dead' }, ['rawKeyDown Equal Dead 187', 'keyUp Equal Dead 187']],
    [
      'Backspace without text',
      { code: 'Backspace', key: 'Backspace' },
      ['rawKeyDown Backspace Backspace 8', 'keyUp Backspace Backspace 8'],
    ],
    [
      'Enter with its carriage return',
      { code: 'Enter', key: 'Enter' },
      ['keyDown Enter Enter 13 "\\r"', 'keyUp Enter Enter 13'],
    ],
  ])('%s', (_, press, expected) => {
    expect(keyEvents(press).map(render)).toEqual(expected);
  });

  it.each([
    ['an AltGr character', () => pressFor('€', 'qwertz-de'), 'AltGr-Zeichen "€" nicht tippbar'],
    ['a Mod4 character', () => pressFor('¿', 'neo2-de'), 'Mod4-Zeichen "¿" nicht tippbar'],
    ['a character on no key', () => pressFor('é', 'qwertz-de'), 'Keine Taste für "é" in qwertz-de'],
    ['a key without a virtual key code', () => virtualKey('F13'), 'Kein virtueller Tastencode für F13'],
  ])('refuse %s', (_, act, message) => {
    expect(act).toThrow(message);
  });
});
