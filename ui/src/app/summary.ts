// The "Fortschritt" card: three figures about the run history of the current layout.

export const WEEK_MS = 7 * 24 * 60 * 60 * 1000;

export interface SummaryFigures {
  /** Runs of the layout at or after seven days before now (a rolling window). */
  weekCount: number;
  /** Best speed of the layout's runs, or null when it has none. */
  bestWpm: number | null;
  /** Sum of the runs' keystroke intervals. */
  practiceMs: number;
}

export interface SummaryTexts {
  weekCount: string;
  bestWpm: string;
  practiceTime: string;
}

const isFiniteNumber = (v: unknown): v is number => typeof v === 'number' && Number.isFinite(v);

interface LayoutFigures {
  /** Number of the layout's entries. */
  kept: number;
  /** The entries' finite `at` values, ascending, for the rolling week. */
  ats: number[];
  best: number;
  practice: number;
}

/** First index whose value is at least `bound`, in an ascending list. */
function lowerBound(values: readonly number[], bound: number): number {
  let lo = 0;
  let hi = values.length;
  while (lo < hi) {
    const mid = (lo + hi) >>> 1;
    if (values[mid] < bound) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

/**
 * What the summary needs of the history, per layout, so that the history is read once per page
 * load and every finished run is added here instead of reading tens of thousands of entries again.
 * Only the week count depends on the time; it is counted from the kept `at` values at each query.
 * A damaged entry (not a record, or a field that is not a number) plays no part in the figure the
 * broken field would feed; the rest of it still counts.
 */
export class SummaryAggregates {
  private readonly layouts = new Map<string, LayoutFigures>();

  /** The aggregates of a history as stored (oldest first). */
  static of(history: readonly unknown[]): SummaryAggregates {
    const aggregates = new SummaryAggregates();
    for (let i = 0; i < history.length; i++) aggregates.add(history[i]);
    return aggregates;
  }

  /** Takes in one more entry; added in store order, the time sum comes out exactly as a fresh one. */
  add(value: unknown): void {
    const entry = value as Record<string, unknown> | null;
    if (typeof entry !== 'object' || entry === null || typeof entry.layoutId !== 'string') return;
    let figures = this.layouts.get(entry.layoutId);
    if (!figures) {
      figures = { kept: 0, ats: [], best: 0, practice: 0 };
      this.layouts.set(entry.layoutId, figures);
    }
    figures.kept++;
    const at = entry.at;
    if (isFiniteNumber(at)) {
      const ats = figures.ats;
      // Runs come in time order, so this is an append; a clock set back or imported data is not.
      if (ats.length === 0 || at >= ats[ats.length - 1]) ats.push(at);
      else ats.splice(lowerBound(ats, at), 0, at);
    }
    const wpm = entry.wpm;
    if (isFiniteNumber(wpm) && wpm > figures.best) figures.best = wpm;
    const duration = entry.durationMs;
    if (isFiniteNumber(duration) && duration > 0) figures.practice += duration;
  }

  figures(layoutId: string, now: number): SummaryFigures {
    const figures = this.layouts.get(layoutId);
    if (!figures) return { weekCount: 0, bestWpm: null, practiceMs: 0 };
    const ats = figures.ats;
    return {
      weekCount: ats.length - lowerBound(ats, now - WEEK_MS),
      bestWpm: figures.kept > 0 ? figures.best : null,
      practiceMs: figures.practice,
    };
  }
}

/** The figures of one layout computed afresh from the whole history as stored. */
export function computeSummary(history: readonly unknown[], layoutId: string, now: number): SummaryFigures {
  return SummaryAggregates.of(history).figures(layoutId, now);
}

/** Seconds below a minute, else whole minutes and the rest in seconds; there is no hour unit. */
export function formatDuration(ms: number): string {
  const s = Math.round(ms / 1000);
  if (s < 60) return `${s} s`;
  const m = Math.floor(s / 60);
  const r = s % 60;
  return r > 0 ? `${m} min ${r} s` : `${m} min`;
}

export function summaryTexts(figures: SummaryFigures): SummaryTexts {
  return {
    // "Einheiten" for every count, 1 included.
    weekCount: `${figures.weekCount} Einheiten`,
    bestWpm: figures.bestWpm === null ? '–' : `${Math.round(figures.bestWpm)} WPM`,
    practiceTime: figures.practiceMs > 0 ? formatDuration(figures.practiceMs) : '–',
  };
}

export interface SummaryDeps {
  /** Puts the texts on the card. */
  show(texts: SummaryTexts): void;
  history: { loadHistory(): Promise<readonly unknown[]> };
  /** The settings' current layout id, read at every refresh. */
  layoutId(): string;
  /** Wall clock, ms since 1970. */
  wallNow?(): number;
}

/**
 * The "Fortschritt" card over a history read once. `refresh` is what the page calls at start-up,
 * after a layout change and after every run; `recordRun` wraps the write of a finished run's
 * history entry and adds the entry to the figures once the write has succeeded.
 */
export class ProgressSummary {
  private loading: Promise<SummaryAggregates> | null = null;
  /** Counts the reads started, so a write can tell whether the read in use came before it. */
  private reads = 0;

  constructor(private readonly deps: SummaryDeps) {}

  async refresh(): Promise<void> {
    const aggregates = await this.aggregates();
    const now = this.deps.wallNow ? this.deps.wallNow() : Date.now();
    this.deps.show(summaryTexts(aggregates.figures(this.deps.layoutId(), now)));
  }

  async recordRun<T>(entry: unknown, write: () => Promise<T>): Promise<T> {
    // A read started before the write cannot contain the entry (the store runs its transactions
    // in the order they are made); a read started later, after a failed one, reads it itself.
    const read = this.loading ? this.reads : -1;
    const result = await write();
    const loading = this.loading;
    if (loading && read === this.reads) {
      loading.then(
        (aggregates) => aggregates.add(entry),
        () => undefined,
      );
    }
    return result;
  }

  /** The history is read at the first refresh; a failed read is tried again at the next one. */
  private aggregates(): Promise<SummaryAggregates> {
    if (this.loading) return this.loading;
    this.reads++;
    const loading = this.deps.history.loadHistory().then((history) => SummaryAggregates.of(history));
    this.loading = loading;
    loading.catch(() => {
      if (this.loading === loading) this.loading = null;
    });
    return loading;
  }
}
