// The heat map's rules: the levels of error rate and tempo per key, finger rates, the weakest keys.
import { describe, expect, it } from 'vitest';
import { layoutById, type StatMap } from '../core';
import { errorLevel, fingerRates, keyHeat, tempoLevel, weakestKeys } from './heatmap';

describe('heat map', () => {
  const de = layoutById('qwertz-de');
  const stat = (hits: number, errors: number, ewmaMs: number | null = 240) => ({
    hits,
    errors,
    ewmaMs,
    confusions: {},
  });

  it.each([
    [0, 0],
    [0.0199, 0],
    [0.02, 1],
    [0.05, 2],
    [0.1, 3],
    [0.1999, 3],
    [0.2, 4],
    [1, 4],
  ])('puts an error rate of %f into step %i', (rate, level) => {
    expect(errorLevel(rate)).toBe(level);
  });

  it.each([
    [80, 0],
    [50, 0],
    [49.9, 1],
    [35, 1],
    [25, 2],
    [15, 3],
    [14.9, 4],
  ])('puts %f WPM into step %i', (wpm, level) => {
    expect(tempoLevel(wpm)).toBe(level);
  });

  it('takes a key’s characters together and leaves keys with few strokes out', () => {
    // "q", "Q" and "@" share a key; "e" has 4 strokes only; "w" has no timed hits.
    const keys: StatMap = {
      q: stat(30, 10, 400),
      Q: stat(10, 0, 800),
      '@': stat(0, 5, null),
      e: stat(3, 1),
      w: stat(0, 6, null),
    };
    const errors = keyHeat(de, keys, 'errors');
    expect(errors.get('KeyQ')).toMatchObject({ level: 4, strokes: 55, title: 'q: 27 % Fehler (55 Anschläge)' });
    expect(errors.get('KeyE')).toMatchObject({ level: null, title: 'e: zu wenig Anschläge (4 Anschläge)' });
    expect(errors.get('KeyW')!.level).toBe(4);
    const tempo = keyHeat(de, keys, 'tempo');
    // Weighted by hits: (30 × 400 + 10 × 800) / 40 = 500 ms, 24 WPM.
    expect(tempo.get('KeyQ')).toMatchObject({ level: 3, value: 24 });
    expect(tempo.get('KeyW')!.level).toBeNull();
    expect(weakestKeys(errors, de, 'errors')).toEqual(['w', 'q']);
    expect(weakestKeys(tempo, de, 'tempo')).toEqual(['q']);
  });

  it('gives each finger with strokes its error rate, in hand order', () => {
    expect(fingerRates({ R5: stat(90, 10), L5: stat(50, 0), R1: stat(0, 0) })).toEqual([
      { finger: 'L5', name: 'linker kleiner Finger', rate: 0, strokes: 50 },
      { finger: 'R5', name: 'rechter kleiner Finger', rate: 0.1, strokes: 100 },
    ]);
  });
});
