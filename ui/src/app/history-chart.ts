// The "Verlauf" card's figures: speed and accuracy of every run in a time range, the target tempo,
// and the practice minutes of the last days against the daily goal. The chart draws these columns
// as they are; the caption says the same in words for those who cannot see the chart.
import { dateKey, type DailyLog } from './daily';
import type { HistoryEntry } from '../storage/db';

export type ChartRange = 'month' | 'all';

export const RANGE_TEXTS: Readonly<Record<ChartRange, string>> = Object.freeze({
  month: '30 Tage',
  all: 'Alle',
});

export const DAY_MS = 24 * 60 * 60 * 1000;
export const RANGE_DAYS = 30;
export const MINUTE_DAYS = 14;

/** Columns in uPlot's shape: x in seconds since 1970, then one value per run. */
export interface RunColumns {
  at: number[];
  wpm: number[];
  /** Accuracy in percent. */
  acc: number[];
  target: number[];
}

export interface DayColumns {
  /** Local midnight of each day, in seconds. */
  day: number[];
  minutes: number[];
  goal: number[];
}

/** First index whose run is at or after `bound`, in runs ordered by time. */
function firstAtOrAfter(runs: readonly HistoryEntry[], bound: number): number {
  let lo = 0;
  let hi = runs.length;
  while (lo < hi) {
    const mid = (lo + hi) >>> 1;
    if (runs[mid].at < bound) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

/** The runs of the range (oldest first, as given), with the target tempo as a level line. */
export function runColumns(runs: readonly HistoryEntry[], range: ChartRange, now: number, target: number): RunColumns {
  const from = range === 'all' ? 0 : firstAtOrAfter(runs, now - RANGE_DAYS * DAY_MS);
  const n = runs.length - from;
  const columns: RunColumns = { at: new Array(n), wpm: new Array(n), acc: new Array(n), target: new Array(n) };
  for (let i = 0; i < n; i++) {
    const run = runs[from + i];
    columns.at[i] = run.at / 1000;
    columns.wpm[i] = run.wpm;
    columns.acc[i] = run.accuracy * 100;
    columns.target[i] = target;
  }
  return columns;
}

/** The last `days` local days up to today, each with its practice minutes and the goal. */
export function dayColumns(log: DailyLog, goalMin: number, now: number, days = MINUTE_DAYS): DayColumns {
  const columns: DayColumns = { day: [], minutes: [], goal: [] };
  const today = new Date(now);
  for (let back = days - 1; back >= 0; back--) {
    // Calendar arithmetic rather than 24-hour steps, so a change to summer time skips no day.
    const date = new Date(today.getFullYear(), today.getMonth(), today.getDate() - back);
    columns.day.push(date.getTime() / 1000);
    columns.minutes.push((log.days[dateKey(date)] ?? 0) / 60000);
    columns.goal.push(goalMin);
  }
  return columns;
}

/** The chart's text alternative: the latest run, the range, and today against the goal. */
export function chartCaption(runs: RunColumns, days: DayColumns, range: ChartRange): string {
  const n = runs.at.length;
  const scope = range === 'all' ? 'insgesamt' : `in den letzten ${RANGE_DAYS} Tagen`;
  const parts: string[] = [];
  if (n === 0) {
    parts.push(`Noch keine Übung ${scope}.`);
  } else {
    const last = n - 1;
    // A loop rather than spreading: tens of thousands of arguments can overflow the stack.
    let best = 0;
    for (const wpm of runs.wpm) if (wpm > best) best = wpm;
    parts.push(
      `Letzte Übung: ${Math.round(runs.wpm[last])} WPM bei ${Math.round(runs.acc[last])} % Genauigkeit.`,
      `${n} ${n === 1 ? 'Übung' : 'Übungen'} ${scope}, bestes Tempo ${Math.round(best)} WPM, Zieltempo ${Math.round(runs.target[last])} WPM.`,
    );
  }
  const d = days.minutes.length - 1;
  if (d >= 0) {
    const reached = days.minutes.filter((m, i) => m >= days.goal[i]).length;
    parts.push(
      `Heute ${Math.floor(days.minutes[d])} von ${days.goal[d]} Minuten; Tagesziel an ${reached} von ${days.minutes.length} Tagen erreicht.`,
    );
  }
  return parts.join(' ');
}
