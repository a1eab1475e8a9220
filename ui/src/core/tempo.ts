// Per-character target speeds that fall after inaccurate runs and rise after repeated fast, accurate ones.

import { TrainerTuning, type Stroke } from './stats';

export interface KeyTempo {
  /** Words per minute at 5 characters to the word, unrounded. */
  targetWpm: number;
  /** Qualifying runs in a row since the target last changed (0–2). */
  stableRuns: number;
}

/** Character → target; plain object, so map order is the key enumeration order. */
export type TempoMap = Record<string, KeyTempo>;

export interface TempoTuning {
  /** Strokes a character needs within one run before its target moves: fewer say too little. */
  readonly minSamples: number;
}

export const TempoTuning: TempoTuning = Object.freeze({ minSamples: 3 });

export function initialTempo(start: number = TrainerTuning.startWpm): KeyTempo {
  return { targetWpm: start, stableRuns: 0 };
}

/** Words per minute for a given time per character; 0 for no time. */
export function msToWpm(ms: number): number {
  return ms > 0 ? 12000 / ms : 0;
}

export function adjustTempo(
  tempo: KeyTempo,
  accuracy: number,
  wpm: number,
  tuning: TrainerTuning = TrainerTuning,
): KeyTempo {
  if (accuracy < tuning.lowerAccuracy) {
    return { targetWpm: Math.max(tuning.minWpm, tempo.targetWpm * (1 - tuning.lowerFactor)), stableRuns: 0 };
  }
  if (accuracy >= tuning.raiseAccuracy && wpm >= tempo.targetWpm) {
    const runs = tempo.stableRuns + 1;
    if (runs >= tuning.stableRunsToRaise) {
      return { targetWpm: Math.min(tuning.maxWpm, tempo.targetWpm * (1 + tuning.raiseFactor)), stableRuns: 0 };
    }
    return { targetWpm: tempo.targetWpm, stableRuns: runs };
  }
  return { targetWpm: tempo.targetWpm, stableRuns: 0 };
}

function own<T>(map: Record<string, T>, key: string): T | undefined {
  return Object.prototype.hasOwnProperty.call(map, key) ? map[key] : undefined;
}

interface RunCount {
  n: number;
  hits: number;
  sumMs: number;
  timed: number;
}

export function updateTempos(
  tempos: TempoMap,
  strokes: readonly Stroke[],
  start: number = TrainerTuning.startWpm,
  tuning: TrainerTuning = TrainerTuning,
  minSamples: number = TempoTuning.minSamples,
): TempoMap {
  // Insertion order of first strokes; the result object then applies the usual key order.
  const counts = new Map<string, RunCount>();
  for (const s of strokes) {
    let c = counts.get(s.expected);
    if (!c) {
      c = { n: 0, hits: 0, sumMs: 0, timed: 0 };
      counts.set(s.expected, c);
    }
    c.n += 1;
    if (s.typed === s.expected) {
      c.hits += 1;
      if (s.dtMs !== null && s.dtMs > 0 && s.dtMs <= tuning.outlierMs) {
        c.sumMs += s.dtMs;
        c.timed += 1;
      }
    }
  }
  let result: TempoMap = { ...tempos };
  for (const [char, c] of counts) {
    if (c.n < minSamples) continue;
    const current = own(tempos, char) ?? initialTempo(start);
    const wpm = c.timed > 0 ? msToWpm(c.sumMs / c.timed) : 0;
    // A computed key defines an own entry, whatever the character.
    result = { ...result, [char]: adjustTempo(current, c.hits / c.n, wpm, tuning) };
  }
  return result;
}

// Times per character add up over a text, so the speed of a text typed at the per-character
// targets is their harmonic mean, not the arithmetic one.
function harmonicMean(targets: readonly number[], empty: number): number {
  if (targets.length === 0) return empty;
  let sum = 0;
  for (const t of targets) sum += 1 / t;
  return targets.length / sum;
}

/** Harmonic mean of the targets of every character occurrence in the text, the blank included. */
export function targetForText(tempos: TempoMap, text: string, fallback: number = TrainerTuning.startWpm): number {
  const targets: number[] = [];
  for (let i = 0; i < text.length; i++) {
    targets.push(own(tempos, text[i])?.targetWpm ?? fallback);
  }
  return harmonicMean(targets, fallback);
}

export function overallTarget(tempos: TempoMap): number {
  return harmonicMean(
    Object.values(tempos).map((t) => t.targetWpm),
    TrainerTuning.startWpm,
  );
}

/** Characters with the lowest targets; equal targets keep the map order. */
export function slowestChars(tempos: TempoMap, count = 5): string[] {
  return Object.keys(tempos)
    .sort((a, b) => tempos[a].targetWpm - tempos[b].targetWpm)
    .slice(0, Math.max(0, count));
}
