// The seeded random source behind every exercise text: a seed determines the whole sequence, so a
// stored seed reproduces its text.

/** A random source: returns a number in [0, 1) on every call. */
export type Rng = () => number;

/**
 * Mulberry32 over an unsigned 32-bit state. `>>> 0` is the language's ToUint32: it truncates
 * toward zero and reduces modulo 2^32 (negatives included) and maps NaN and ±Infinity to 0.
 */
export function makeRng(seed: number): Rng {
  let state = seed >>> 0;
  return () => {
    state = (state + 0x6d2b79f5) >>> 0;
    let z = state;
    z = Math.imul(z ^ (z >>> 15), z | 1);
    z ^= z + Math.imul(z ^ (z >>> 7), z | 61);
    return ((z ^ (z >>> 14)) >>> 0) / 4294967296;
  };
}
