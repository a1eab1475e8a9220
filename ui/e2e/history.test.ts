import { describe, expect, it } from 'vitest';
import { plausibleHistory } from './history';

describe('plausibleHistory', () => {
  it('gives n runs oldest first, the last at now, on the layouts in turn', () => {
    const runs = plausibleHistory(50, 1_000_000_000_000, ['qwerty-us', 'qwertz-de']);
    expect(runs).toHaveLength(50);
    expect(runs.every((r) => r.wpm > 0 && r.durationMs > 0 && r.accuracy > 0 && r.accuracy <= 1)).toBe(true);
    expect(runs.map((r) => r.at)).toEqual([...runs.map((r) => r.at)].sort((a, b) => a - b));
    expect(runs[49].at).toBe(1_000_000_000_000);
    expect(runs.slice(0, 3).map((r) => r.layoutId)).toEqual(['qwerty-us', 'qwertz-de', 'qwerty-us']);
  });
});
