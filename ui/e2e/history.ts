// A large history of finished runs, for the benchmarks and for tests of what reads the history.
import type { HistoryEntry } from '../src/storage/db';

const SPAN_MS = 60 * 24 * 60 * 60 * 1000;

/** One finished run of 120 characters in 30 s, with the errors its accuracy means. */
export const runEntry = (
  lessonIndex: number,
  wpm: number,
  accuracy: number,
  at: number,
  layoutId = 'qwertz-de',
): HistoryEntry => ({
  chars: 120,
  errors: Math.round(120 * (1 - accuracy)),
  durationMs: 30000,
  accuracy,
  wpm,
  at,
  layoutId,
  lessonIndex,
});

/**
 * `n` plausible finished runs spread evenly over the 60 days up to `now`, oldest first, the last
 * exactly at `now`; run i is on layout `layoutIds[i % layoutIds.length]`. Speeds, errors and
 * lessons vary from run to run, so best-of and sums over the history are not trivial.
 */
export function plausibleHistory(n: number, now: number, layoutIds: readonly string[]): HistoryEntry[] {
  const entries: HistoryEntry[] = [];
  for (let i = 0; i < n; i++) {
    const chars = 110 + (i % 11);
    const errors = i % 7;
    const durationMs = 30000 + ((i * 7919) % 30000);
    entries.push({
      chars,
      errors,
      durationMs,
      accuracy: chars / (chars + errors),
      wpm: chars / 5 / (durationMs / 60000),
      at: Math.round(now - SPAN_MS + (SPAN_MS * (i + 1)) / n),
      layoutId: layoutIds[i % layoutIds.length],
      lessonIndex: i % 20,
    });
  }
  return entries;
}
