import { describe, expect, it } from 'vitest';
import { layoutById } from '../core';
import { fingerColorFor, hintFor, hintSegments } from './hint';
import type { HintSegment } from './hint';

const de = layoutById('qwertz-de');
const us = layoutById('qwerty-us');
const neo = layoutById('neo2-de');

/** Compact form of segments: "role:text[bg]" joined by " | ". */
function show(segments: HintSegment[]): string {
  return segments.map((s) => `${s.role}:${s.text}${s.background ? `[${s.background}]` : ''}`).join(' | ');
}

describe('hintFor', () => {
  it.each([
    { layout: de, char: 'f', kind: 'char', text: 'f · Linker Zeigefinger' },
    {
      layout: de,
      char: 'A',
      kind: 'char',
      text: 'A · Linker kleiner Finger + Rechte Umschalttaste (Rechter kleiner Finger)',
    },
    {
      layout: de,
      char: 'P',
      kind: 'char',
      text: 'P · Rechter kleiner Finger + Linke Umschalttaste (Linker kleiner Finger)',
    },
    { layout: de, char: '€', kind: 'char', text: '€ · Linker Mittelfinger + AltGr' },
    { layout: de, char: ' ', kind: 'char', text: 'Leerzeichen · Rechter Daumen' },
    { layout: de, char: 'y', kind: 'char', text: 'y · Linker kleiner Finger' },
    { layout: us, char: 'y', kind: 'char', text: 'y · Rechter Zeigefinger' },
    { layout: us, char: 'ß', kind: 'unknown', text: 'ß: keine Fingerzuordnung in diesem Layout' },
    // A character without a visible glyph has an empty label, so the text starts capitalised.
    { layout: de, char: '\u0007', kind: 'unknown', text: 'Keine Fingerzuordnung in diesem Layout' },
    { layout: de, char: '\u200b', kind: 'unknown', text: 'Keine Fingerzuordnung in diesem Layout' },
    { layout: de, char: null, kind: 'idle', text: '' },
    // The Neo family: Mod3 and Mod4 held by the hand that does not type, like Shift.
    {
      layout: neo,
      char: '(',
      kind: 'char',
      text: '( · Rechter Zeigefinger + Mod3 links (Feststelltaste) halten (Linker kleiner Finger)',
    },
    {
      layout: neo,
      char: '{',
      kind: 'char',
      text: '{ · Linker Mittelfinger + Mod3 rechts (Taste neben Enter) halten (Rechter kleiner Finger)',
    },
    {
      layout: neo,
      char: '¿',
      kind: 'char',
      text: '¿ · Rechter Zeigefinger + Mod4 links (Taste neben linker Umschalttaste) halten (Linker kleiner Finger)',
    },
    {
      layout: neo,
      char: '·',
      kind: 'char',
      text: '· · Linker Zeigefinger + Mod4 rechts (AltGr) halten (Rechter Daumen)',
    },
    { layout: neo, char: 'a', kind: 'char', text: 'a · Linker Mittelfinger' },
  ])('$layout.id "$char" → $kind "$text"', ({ layout, char, kind, text }) => {
    const hint = hintFor(char, layout);
    expect(hint.kind).toBe(kind);
    expect(hint.text).toBe(text);
  });

  it('names the Shift key and little finger of the other hand', () => {
    expect(hintFor('A', de)).toMatchObject({
      finger: 'L5',
      modifier: {
        type: 'shift',
        label: 'Rechte Umschalttaste',
        finger: 'R5',
        color: 'var(--finger-5)',
        textColor: '#000000',
      },
    });
    expect(hintFor('H', de)).toMatchObject({
      finger: 'R2',
      color: 'var(--finger-2)',
      modifier: { type: 'shift', label: 'Linke Umschalttaste', finger: 'L5', fingerLabel: 'Linker kleiner Finger' },
    });
  });

  it('gives plain characters no modifier', () => {
    expect(hintFor('f', de)).not.toHaveProperty('modifier');
    expect(hintFor(' ', de)).toMatchObject({ charLabel: 'Leerzeichen', finger: 'R1', color: 'var(--finger-1)' });
  });
});

describe('hintSegments', () => {
  it.each([
    { char: 'f', layout: de, expected: 'char:f[var(--finger-2)] | finger:Linker Zeigefinger[var(--finger-2)]' },
    {
      char: 'P',
      layout: de,
      expected:
        'char:P[var(--finger-5)] | finger:Rechter kleiner Finger[var(--finger-5)] | mod:+ Linke Umschalttaste | mod-finger:Linker kleiner Finger[var(--finger-5)]',
    },
    {
      char: '@',
      layout: de,
      expected: 'char:@[var(--finger-5)] | finger:Linker kleiner Finger[var(--finger-5)] | mod:+ AltGr',
    },
    { char: 'ß', layout: us, expected: 'unknown:ß: keine Fingerzuordnung in diesem Layout' },
    { char: null, layout: de, expected: '' },
  ])('$layout.id "$char"', ({ char, layout, expected }) => {
    expect(show(hintSegments(hintFor(char, layout)))).toBe(expected);
  });
});

describe('fingerColorFor', () => {
  it('gives the finger colour with black text, or null without a finger', () => {
    expect(fingerColorFor('z', de)).toEqual({ finger: 'R2', background: 'var(--finger-2)', color: '#000000' });
    expect(fingerColorFor('Ö', de)).toEqual({ finger: 'R5', background: 'var(--finger-5)', color: '#000000' });
    expect(fingerColorFor('ä', us)).toBeNull();
  });
});
