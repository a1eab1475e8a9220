import { describe, expect, it } from 'vitest';
import { makeRng, type Rng } from './random';

const first = (rng: Rng, n: number): number[] => Array.from({ length: n }, () => rng());

describe('makeRng', () => {
  it('produces the published sequence', () => {
    expect(first(makeRng(1), 4)).toEqual([
      0.6270739405881613, 0.002735721180215478, 0.5274470399599522, 0.9810509674716741,
    ]);
    expect(makeRng(0)()).toBe(0.26642920868471265);
  });

  it.each([
    { seed: NaN, same: 0 },
    { seed: Infinity, same: 0 },
    { seed: -Infinity, same: 0 },
    { seed: 1.9, same: 1 },
    { seed: -0.5, same: 0 },
    { seed: -1, same: 4294967295 },
    { seed: 2 ** 32 + 5, same: 5 },
    { seed: -(2 ** 32) - 3, same: 2 ** 32 - 3 },
    { seed: 1.5e15 + 7, same: (1.5e15 + 7) % 2 ** 32 },
  ])('treats seed $seed like $same', ({ seed, same }) => {
    expect(first(makeRng(seed), 3)).toEqual(first(makeRng(same), 3));
  });

  it('stays in [0, 1)', () => {
    const rng = makeRng(123456789);
    for (let i = 0; i < 10000; i++) {
      const r = rng();
      expect(r >= 0 && r < 1).toBe(true);
    }
  });
});
