import { describe, expect, it } from 'vitest';
import { defaultSettings } from '../storage/settings';
import { ciede2000, contrast, DEFICIENCIES, difference, parseHex, simulate } from './colour-vision';
import { FINGER_ORDER, FINGER_PALETTES, rootLook, soundGain } from './display';

describe('ciede2000', () => {
  // Reference pairs from the published CIEDE2000 test data (Sharma, Wu and Dalal 2005).
  it.each([
    { a: [50, 2.6772, -79.7751], b: [50, 0, -82.7485], de: 2.0425 },
    { a: [50, 2.5, 0], b: [73, 25, -18], de: 27.1492 },
    { a: [50, -1, 2], b: [50, 0, 0], de: 2.3669 },
    { a: [60.2574, -34.0099, 36.2677], b: [60.4626, -34.1751, 39.4387], de: 1.2644 },
    { a: [2.0776, 0.0795, -1.135], b: [0.9033, -0.0636, -0.5514], de: 0.9082 },
  ] as const)('$a against $b is $de', ({ a, b, de }) => {
    expect(ciede2000(a, b)).toBeCloseTo(de, 3);
    expect(ciede2000(b, a)).toBeCloseTo(de, 3);
  });

  it('sees no loss in grey and loses red against green without the red or green cones', () => {
    expect(simulate(parseHex('#808080'), 'deuteranopia').map((c) => Math.round(c * 255))).toEqual([128, 128, 128]);
    expect(difference('#d62728', '#2ca02c')).toBeGreaterThan(40);
    expect(difference('#d62728', '#2ca02c', 'deuteranopia')).toBeLessThan(15);
  });
});

/**
 * Neighbouring fingers of a hand (little to ring, ring to middle, middle to index, index to thumb)
 * must differ by at least CIEDE2000 20 and any two fingers by at least 12, in normal vision and
 * as simulated for protanopia, deuteranopia and tritanopia; the hand itself is told by the keys'
 * edges, not by colour.
 */
const NEIGHBOURS_MIN = 20;
const ANY_PAIR_MIN = 12;

function shortfalls(palette: keyof typeof FINGER_PALETTES, visions: readonly (string | undefined)[]): string[] {
  const colours = FINGER_PALETTES[palette];
  const found: string[] = [];
  for (const vision of visions) {
    const see = vision as (typeof DEFICIENCIES)[number] | undefined;
    FINGER_ORDER.forEach((a, i) => {
      for (const b of FINGER_ORDER.slice(i + 1)) {
        const d = difference(colours[a], colours[b], see);
        const min = FINGER_ORDER.indexOf(b) === i + 1 ? NEIGHBOURS_MIN : ANY_PAIR_MIN;
        if (d < min) found.push(`${vision ?? 'normal'} ${a}–${b}: ${d.toFixed(1)}`);
      }
    });
  }
  return found;
}

describe('finger palettes', () => {
  it('keeps the colour-blind-safe fingers apart in every kind of vision', () => {
    expect(shortfalls('cvd', [undefined, ...DEFICIENCIES])).toEqual([]);
  });

  it('keeps the standard fingers apart in normal vision, and fails where the safe palette is needed', () => {
    expect(shortfalls('standard', [undefined])).toEqual([]);
    expect(shortfalls('standard', ['deuteranopia']).length).toBeGreaterThan(0);
  });

  it('gives the black key letters at least 4.5:1 on every finger colour', () => {
    for (const palette of Object.values(FINGER_PALETTES)) {
      for (const colour of Object.values(palette)) {
        expect(contrast(parseHex(colour), [0, 0, 0]), colour).toBeGreaterThanOrEqual(4.5);
      }
    }
  });
});

describe('rootLook', () => {
  it.each([
    { theme: 'system', systemDark: true, shown: 'dark' },
    { theme: 'system', systemDark: false, shown: 'light' },
    { theme: 'light', systemDark: true, shown: 'light' },
    { theme: 'dark', systemDark: false, shown: 'dark' },
  ] as const)('theme $theme with a dark system $systemDark shows $shown', ({ theme, systemDark, shown }) => {
    expect(rootLook({ ...defaultSettings(), theme }, systemDark).attributes.theme).toBe(shown);
  });

  it('carries the palette, the text choices and the gentle mode', () => {
    const look = rootLook(
      { ...defaultSettings(), palette: 'cvd', textSize: 3.2, lineHeight: 2.2, textFont: 'dyslexic', gentle: true },
      true,
    );
    expect(look.attributes).toEqual({ theme: 'dark', palette: 'cvd', gentle: 'on' });
    expect(look.properties).toMatchObject({
      '--text-size': '3.2rem',
      '--text-leading': '2.2',
      '--font-text': "'OpenDyslexic', sans-serif",
      '--finger-5': FINGER_PALETTES.cvd[5],
      '--finger-1': FINGER_PALETTES.cvd[1],
    });
  });
});

describe('soundGain', () => {
  it('is silent by default and follows each switch and the one volume', () => {
    const settings = defaultSettings();
    expect(['error', 'key', 'pass'].map((k) => soundGain(settings, k as 'error'))).toEqual([0, 0, 0]);
    Object.assign(settings, { soundError: true, soundPass: true, soundVolume: 30 });
    expect([soundGain(settings, 'error'), soundGain(settings, 'key'), soundGain(settings, 'pass')]).toEqual([
      0.3, 0, 0.3,
    ]);
  });
});
