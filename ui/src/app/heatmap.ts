// The keyboard's heat map: each key's error rate or speed from a statistics set, in five steps from
// good to weak, and the error rate of each finger. Keys with too few strokes stay neutral, so that
// one slip on a rare key does not look like a weakness.
import { FINGERS, type FingerId, type Layout, type StatMap } from '../core';
import { FINGER_INFO } from './hint';

export type HeatMode = 'finger' | 'errors' | 'tempo';
export type HeatSource = 'trainer' | 'alltag';

export const HEAT_TEXTS: Readonly<Record<HeatMode, string>> = Object.freeze({
  finger: 'Finger',
  errors: 'Fehler',
  tempo: 'Tempo',
});

export const SOURCE_TEXTS: Readonly<Record<HeatSource, string>> = Object.freeze({
  trainer: 'Trainer',
  alltag: 'Alltag',
});

/** Strokes a key needs before its figure is shown. */
export const MIN_STROKES = 5;

/** Upper bounds of the steps 0 … 3; above the last is step 4, the weakest. */
const ERROR_STEPS = [0.02, 0.05, 0.1, 0.2];
/** Lower bounds of the speed steps 0 … 3 in WPM; below the last is step 4. */
const TEMPO_STEPS = [50, 35, 25, 15];

export const LEGENDS: Readonly<Record<Exclude<HeatMode, 'finger'>, readonly string[]>> = Object.freeze({
  errors: ['unter 2 %', '2–5 %', '5–10 %', '10–20 %', 'ab 20 %'],
  tempo: ['ab 50 WPM', '35–50 WPM', '25–35 WPM', '15–25 WPM', 'unter 15 WPM'],
});
export const NO_DATA_TEXT = 'zu wenig Anschläge';

export interface KeyHeat {
  /** 0 (good) … 4 (weakest), or null with too few strokes. */
  level: number | null;
  /** Error rate (0…1) or speed in WPM. */
  value: number | null;
  strokes: number;
  /** The tooltip: key, figure and strokes. */
  title: string;
}

export interface FingerRate {
  finger: FingerId;
  name: string;
  rate: number;
  strokes: number;
}

const percent = (rate: number) => `${Math.round(rate * 100)} %`;

export function errorLevel(rate: number): number {
  const step = ERROR_STEPS.findIndex((bound) => rate < bound);
  return step < 0 ? 4 : step;
}

export function tempoLevel(wpm: number): number {
  const step = TEMPO_STEPS.findIndex((bound) => wpm >= bound);
  return step < 0 ? 4 : step;
}

/**
 * Every key's heat, by key code. A key's characters (plain, Shift, AltGr) are taken together: the
 * key is what the finger hits. Speed is the smoothed interval, weighted by each character's hits.
 */
export function keyHeat(layout: Layout, keys: StatMap, mode: Exclude<HeatMode, 'finger'>): Map<string, KeyHeat> {
  const heat = new Map<string, KeyHeat>();
  for (const key of layout.keys) {
    let hits = 0;
    let errors = 0;
    let weighted = 0;
    let timed = 0;
    for (const char of [key.normal, key.shift, key.altgr]) {
      if (char === undefined || !Object.prototype.hasOwnProperty.call(keys, char)) continue;
      const stat = keys[char];
      hits += stat.hits;
      errors += stat.errors;
      if (stat.ewmaMs !== null && stat.ewmaMs > 0 && stat.hits > 0) {
        weighted += stat.ewmaMs * stat.hits;
        timed += stat.hits;
      }
    }
    const strokes = hits + errors;
    const name = key.code === 'Space' ? 'Leertaste' : key.normal;
    let value: number | null = null;
    let level: number | null = null;
    let figure = NO_DATA_TEXT;
    if (mode === 'errors' && strokes >= MIN_STROKES) {
      value = errors / strokes;
      level = errorLevel(value);
      figure = `${percent(value)} Fehler`;
    } else if (mode === 'tempo' && timed >= MIN_STROKES) {
      value = 12000 / (weighted / timed);
      level = tempoLevel(value);
      figure = `${Math.round(value)} WPM`;
    }
    heat.set(key.code, { level, value, strokes, title: `${name}: ${figure} (${strokes} Anschläge)` });
  }
  return heat;
}

/** The error rate of each finger with strokes, left little finger to right little finger. */
export function fingerRates(fingers: StatMap): FingerRate[] {
  const rates: FingerRate[] = [];
  for (const finger of FINGERS) {
    const stat = Object.prototype.hasOwnProperty.call(fingers, finger) ? fingers[finger] : undefined;
    const strokes = stat ? stat.hits + stat.errors : 0;
    if (!stat || strokes === 0) continue;
    rates.push({ finger, name: FINGER_INFO[finger].name, rate: stat.errors / strokes, strokes });
  }
  return rates;
}

/** The weakest keys with figures, weakest first: highest step, then the worse figure. */
export function weakestKeys(
  heat: ReadonlyMap<string, KeyHeat>,
  layout: Layout,
  mode: Exclude<HeatMode, 'finger'>,
  count = 3,
): string[] {
  const worse = mode === 'errors' ? -1 : 1;
  return layout.keys
    .flatMap((key) => {
      const h = heat.get(key.code);
      return h && h.level !== null && h.value !== null && h.level >= 3 ? [{ key, level: h.level, value: h.value }] : [];
    })
    .sort((a, b) => b.level - a.level || worse * (a.value - b.value))
    .slice(0, count)
    .map((e) => (e.key.code === 'Space' ? 'Leertaste' : e.key.normal));
}
