import { describe, expect, it } from 'vitest';
import type { RunSummary, Stroke } from '../core';
import { duration, missedList, runReport } from './report';

const summary = (accuracy: number, wpm: number): RunSummary => ({
  chars: 100,
  errors: 0,
  durationMs: 1,
  accuracy,
  wpm,
});
const stroke = (expected: string, typed: string): Stroke => ({ expected, typed, dtMs: 100, prev: null });

describe('the verdict in numbers', () => {
  // The figures must agree with the verdict: a value just below its threshold never reads as
  // reaching it, so it gets another decimal instead.
  it.each([
    { accuracy: 0.947, wpm: 13.4, target: 15, text: ['Genauigkeit 94,7 % (Ziel 95 %)', 'Tempo 13,4 WPM (Ziel 13,5)'] },
    { accuracy: 0.9496, wpm: 20, target: 15, text: ['Genauigkeit 94,96 % (Ziel 95 %)', 'Tempo 20,0 WPM (Ziel 13,5)'] },
    { accuracy: 0.95, wpm: 13.5, target: 15, text: ['Genauigkeit 95,0 % (Ziel 95 %)', 'Tempo 13,5 WPM (Ziel 13,5)'] },
    { accuracy: 1, wpm: 13.46, target: 15, text: ['Genauigkeit 100,0 % (Ziel 95 %)', 'Tempo 13,46 WPM (Ziel 13,50)'] },
    { accuracy: 1, wpm: 15.35, target: 17.03, text: ['Genauigkeit 100,0 % (Ziel 95 %)', 'Tempo 15,4 WPM (Ziel 15,3)'] },
  ])('accuracy $accuracy and $wpm WPM against a target of $target', ({ accuracy, wpm, target, text }) => {
    const report = runReport({
      summary: summary(accuracy, wpm),
      target,
      strokes: [],
      passed: false,
      nextLesson: null,
      previous: null,
    });
    expect(report.criteria.map((c) => c.text)).toEqual(text);
    expect(report.criteria.map((c) => c.met)).toEqual([accuracy >= 0.95, wpm >= 0.9 * target - 1e-9]);
  });
});

describe('report figures', () => {
  it.each([
    [4_520, '4,5 s'],
    [59_960, '1:00 min'],
    [65_400, '1:05 min'],
    [600_000, '10:00 min'],
  ])('%i ms reads as %s', (ms, text) => {
    expect(duration(ms)).toBe(text);
  });

  it('lists the most missed characters first, each with what came instead, blanks made visible', () => {
    const strokes = [
      stroke('a', 'a'),
      stroke('s', 'd'),
      stroke(' ', 'j'),
      stroke(' ', 'j'),
      stroke(' ', 'k'),
      stroke('e', 'r'),
      stroke('s', 's'),
    ];
    expect(missedList(strokes)).toBe('␣ → j 2×, k · s → d · e → r');
    expect(missedList([stroke('a', 'a')])).toBe('nichts');
  });

  it('sums up a long list of misses', () => {
    const strokes = 'abcdefghij'.split('').map((c) => stroke(c, 'x'));
    expect(missedList(strokes)).toBe('a → x · b → x · c → x · d → x · e → x · f → x · g → x · h → x · …');
  });
});
