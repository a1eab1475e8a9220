import { describe, expect, it } from 'vitest';
import type { RunSummary } from '../core';
import { MemoryStore } from '../storage/settings';
import { drillStatus, loadOwnText, OWN_TEXT_KEY, OWN_TEXT_MAX_BYTES, ownTextFromFile, slowPairText } from './drills';
import { DRILL_TEXTS } from './drill-texts';

const run = (chars: number, errors: number): RunSummary => ({ chars, errors, durationMs: 1, accuracy: 0, wpm: 0 });
const utf8 = (bytes: Uint8Array) => new TextDecoder('utf-8', { fatal: true }).decode(bytes);

describe('status and list lines', () => {
  it.each([
    { runs: [], expected: 'Verwechslung r/t' },
    { runs: [run(118, 2)], expected: 'Verwechslung r/t: 1 Lauf, 98 %' },
    // Over all strokes of the drill, not the mean of the runs' percentages.
    { runs: [run(120, 0), run(100, 20), run(120, 0)], expected: 'Verwechslung r/t: 3 Läufe, 94 %' },
  ])('$expected', ({ runs, expected }) => {
    expect(drillStatus('Verwechslung r/t', runs)).toBe(expected);
  });

  it('names a slow pair with its own and the median interval, in whole milliseconds', () => {
    expect(slowPairText({ pair: 'ja', ms: 409.6, medianMs: 230.2 })).toBe('ja 410 ms · Mittel 230 ms');
  });
});

describe('an own text from a file', () => {
  const encode = (text: string) => new TextEncoder().encode(text);
  it.each([
    { name: 'UTF-8 text', bytes: encode('Grüße „dich“'), expected: 'Grüße „dich“' },
    { name: 'a byte order mark is dropped', bytes: encode('\uFEFFText'), expected: 'Text' },
    {
      name: 'Latin-1 is not UTF-8',
      bytes: new Uint8Array([0x47, 0x72, 0xfc, 0xdf, 0x65]),
      error: DRILL_TEXTS.ownNotText,
    },
    { name: 'a binary file', bytes: new Uint8Array([0x50, 0x4b, 0x03, 0x04, 0x00]), error: DRILL_TEXTS.ownNotText },
    { name: 'over 1 MB', bytes: new Uint8Array(OWN_TEXT_MAX_BYTES + 1).fill(0x61), error: DRILL_TEXTS.ownTooLarge },
  ])('$name', ({ bytes, expected, error }) => {
    if (error) expect(() => ownTextFromFile(bytes, utf8)).toThrow(error);
    else expect(ownTextFromFile(bytes, utf8)).toBe(expected);
  });

  it('takes exactly 1 MB', () => {
    expect(ownTextFromFile(new Uint8Array(OWN_TEXT_MAX_BYTES).fill(0x61), utf8)).toHaveLength(OWN_TEXT_MAX_BYTES);
  });
});

describe('the stored own text', () => {
  it.each([
    { stored: null, expected: null },
    { stored: 'kein JSON', expected: null },
    { stored: '{"text":"  "}', expected: null },
    { stored: '{"text":"abc","section":-1}', expected: { text: 'abc', section: 0 } },
    { stored: '{"text":"abc","section":4}', expected: { text: 'abc', section: 4 } },
  ])('$stored', ({ stored, expected }) => {
    const store = new MemoryStore(stored === null ? {} : { [OWN_TEXT_KEY]: stored });
    expect(loadOwnText(store)).toEqual(expected);
  });
});
