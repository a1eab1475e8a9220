// What the page measures about itself. Two marks are always set (the desktop benchmark reads them);
// the timings are taken only when the page is opened with `?bench`, for the page benchmark.

/** Performance mark set when the first exercise is on screen; the desktop benchmark reads it. */
export const FIRST_EXERCISE_MARK = 'tastora:first-exercise';
/** Performance mark set when the page's script starts. */
export const SCRIPT_START_MARK = 'tastora:start';

/** Timings the page records when opened with `?bench`; read by the page benchmark. */
export interface BenchRecord {
  /** Duration of each key handler call, ms. */
  keyMs: number[];
  /** From the keydown event's time stamp to the end of its handler, ms. */
  keyFromEventMs: number[];
  /** Of each key handler call, the part spent by the daily goal (clock, log save, display), ms. */
  dailyMs: number[];
  /** Duration of each progress summary refresh, ms. */
  summaryMs: number[];
}

/** The record of a page opened with `?bench`, published for the benchmark; null otherwise. */
export function benchRecord(win: Window): BenchRecord | null {
  if (!new URLSearchParams(win.location.search).has('bench')) return null;
  const record: BenchRecord = { keyMs: [], keyFromEventMs: [], dailyMs: [], summaryMs: [] };
  (win as unknown as { __tastoraBench?: BenchRecord }).__tastoraBench = record;
  return record;
}

/**
 * Wraps the parts of the page that the benchmark times. Without a record every wrapper returns
 * its function unchanged, so the ordinary key handler carries no timing code.
 */
export interface Measures {
  keyHandler(handler: (event: KeyboardEvent) => void): (event: KeyboardEvent) => void;
  /** The daily goal's share of the key handler. */
  dailyCount(count: (now: number) => void): (now: number) => void;
  summaryRefresh(refresh: () => Promise<void>): () => Promise<void>;
  /** Marks the first exercise on screen; later calls do nothing. */
  firstExercise(): void;
  /** Settles once the first exercise has been painted: what the first frame does not need waits for it. */
  exerciseShown: Promise<void>;
}

export function pageMeasures(win: Window, bench: BenchRecord | null): Measures {
  const clock = win.performance;
  let firstShown = false;
  let painted = () => {};
  const exerciseShown = new Promise<void>((resolve) => (painted = resolve));
  const firstExercise = () => {
    if (firstShown) return;
    firstShown = true;
    clock.mark(FIRST_EXERCISE_MARK);
    afterNextPaint(win, painted);
  };
  if (!bench) {
    return {
      keyHandler: (handler) => handler,
      dailyCount: (count) => count,
      summaryRefresh: (refresh) => refresh,
      firstExercise,
      exerciseShown,
    };
  }
  // Time the daily goal spent inside the key press being handled.
  let dailySpent = 0;
  return {
    keyHandler: (handler) => (event) => {
      dailySpent = 0;
      const start = clock.now();
      handler(event);
      const end = clock.now();
      bench.keyMs.push(end - start);
      bench.keyFromEventMs.push(end - event.timeStamp);
      bench.dailyMs.push(dailySpent);
    },
    dailyCount: (count) => (now) => {
      const start = clock.now();
      count(now);
      dailySpent += clock.now() - start;
    },
    summaryRefresh: (refresh) => async () => {
      const start = clock.now();
      await refresh();
      bench.summaryMs.push(clock.now() - start);
    },
    firstExercise,
    exerciseShown,
  };
}

/**
 * Runs the function in the task after the next frame: a frame callback runs just before the
 * paint, so work started there would still hold the frame up.
 */
function afterNextPaint(win: Window, fn: () => void): void {
  if (typeof win.requestAnimationFrame !== 'function') {
    win.setTimeout(fn, 0);
    return;
  }
  win.requestAnimationFrame(() => win.setTimeout(fn, 0));
}
