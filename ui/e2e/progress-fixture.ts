// A learner's records after two months on the German board, for the progress views' tests and
// screenshots: a few hundred runs that climb through the lessons, statistics with clearly weak
// keys, and a daily log. Each run also carries the lesson it was typed in, which the stored entry
// does not say directly (an advancing pass stores the next lesson's index).
import type { HistoryEntry } from '../src/storage/db';

const DAY_MS = 24 * 60 * 60 * 1000;

export interface FixtureRun {
  entry: HistoryEntry;
  /** The lesson the run was typed in. */
  lesson: number;
  /** The pass moved the learner on. */
  advanced: boolean;
}

const stat = (hits: number, errors: number, ewmaMs: number) => ({ hits, errors, ewmaMs, confusions: {} });

/**
 * `n` runs over the 60 days before `now` (the last at `now`), each lesson practised a few times
 * and then passed, up to lesson `reach`.
 */
export function progressRuns(n: number, now: number, reach = 12): FixtureRun[] {
  const runs: FixtureRun[] = [];
  let lesson = 0;
  const perLesson = Math.floor(n / (reach + 1));
  for (let i = 0; i < n; i++) {
    const chars = 120 + (i % 9);
    // Speed climbs slowly with some spread; every tenth run is a poor one.
    const wpm = 14 + (i * 20) / n + ((i * 37) % 11) - (i % 10 === 0 ? 6 : 0);
    const errors = i % 10 === 0 ? 9 : i % 4;
    const advance = lesson < reach && i % perLesson === perLesson - 1 && errors < 4;
    const accuracy = chars / (chars + errors);
    const at = Math.round(now - 60 * DAY_MS + (60 * DAY_MS * (i + 1)) / n);
    const typedIn = lesson;
    if (advance) lesson += 1;
    runs.push({
      entry: {
        chars,
        errors,
        durationMs: Math.round((chars / 5 / wpm) * 60000),
        accuracy,
        wpm,
        at,
        layoutId: 'qwertz-de',
        lessonIndex: lesson,
      },
      lesson: typedIn,
      advanced: advance,
    });
  }
  return runs;
}

/** Trainer statistics in which q and ü are error-prone and y and x slow; the rest is sound. */
export function progressRecord(): object {
  const keys: Record<string, ReturnType<typeof stat>> = {};
  for (const c of 'asdfghjklöenirtucmobwzpvä') keys[c] = stat(400, 4, 260);
  keys.q = stat(60, 30, 420);
  keys['ü'] = stat(80, 14, 380);
  keys.y = stat(90, 3, 950);
  keys.x = stat(70, 2, 1100);
  keys[' '] = stat(900, 6, 200);
  keys.k = stat(3, 1, 300); // too few strokes to judge
  return {
    schema: 2,
    layoutId: 'qwertz-de',
    keys,
    bigrams: {},
    fingers: {
      L5: stat(1200, 90, 300),
      L4: stat(900, 20, 280),
      L3: stat(1000, 12, 260),
      L2: stat(1500, 15, 250),
      R1: stat(900, 6, 200),
      R2: stat(1400, 14, 250),
      R3: stat(900, 10, 270),
      R4: stat(800, 9, 280),
      R5: stat(700, 40, 320),
    },
    keyTempo: {},
  };
}

/** Practice minutes of the last 14 local days as the daily log stores them (ms per day key). */
export function dailyLog(now: number): { days: Record<string, number>; doneOn: null } {
  const days: Record<string, number> = {};
  const today = new Date(now);
  for (let back = 13; back >= 0; back--) {
    if (back % 5 === 3) continue; // a day off now and then
    const date = new Date(today.getFullYear(), today.getMonth(), today.getDate() - back);
    const key = `${date.getFullYear()}-${String(date.getMonth() + 1).padStart(2, '0')}-${String(date.getDate()).padStart(2, '0')}`;
    days[key] = (4 + ((back * 7) % 13)) * 60000;
  }
  return { days, doneOn: null };
}
