// The "Fortschritt" card: three figures about the run history of the current layout.
import type { HistoryMark } from '../storage/db';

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

/** Summary figures carried from one page to the next, with the history they were counted over. */
export interface CarriedFigures {
  mark: HistoryMark;
  aggregates: SummaryAggregates;
}

/** Carried figures older than this are not trusted: the week may have moved on a long way. */
export const CARRY_MAX_AGE_MS = 10 * 60 * 1000;

/** One layout's aggregates as plain data, with only the runs still inside the week. */
export interface CarriedLayout {
  layoutId: string;
  kept: number;
  best: number;
  practice: number;
  weekAts: number[];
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

  /**
   * The aggregates as plain data for a page that follows within minutes (the reload after an
   * import). Runs that have left the week at `now` are dropped: a later page cannot count them.
   */
  carried(now: number): CarriedLayout[] {
    const out: CarriedLayout[] = [];
    for (const [layoutId, figures] of this.layouts) {
      const { kept, best, practice, ats } = figures;
      out.push({ layoutId, kept, best, practice, weekAts: ats.slice(lowerBound(ats, now - WEEK_MS)) });
    }
    return out;
  }

  /** Aggregates from `carried`, or null when the value is not what it wrote. */
  static fromCarried(value: unknown): SummaryAggregates | null {
    if (!Array.isArray(value)) return null;
    const aggregates = new SummaryAggregates();
    for (const item of value as unknown[]) {
      const layout = item as Partial<CarriedLayout> | null;
      if (
        typeof layout !== 'object' ||
        layout === null ||
        typeof layout.layoutId !== 'string' ||
        !isFiniteNumber(layout.kept) ||
        !isFiniteNumber(layout.best) ||
        !isFiniteNumber(layout.practice) ||
        !Array.isArray(layout.weekAts) ||
        !layout.weekAts.every(isFiniteNumber)
      ) {
        return null;
      }
      const ats = [...layout.weekAts].sort((a, b) => a - b);
      aggregates.layouts.set(layout.layoutId, { kept: layout.kept, ats, best: layout.best, practice: layout.practice });
    }
    return aggregates;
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

/** The figures of a history as text for the next page, stamped with the time and the history's mark. */
export function carriedText(aggregates: SummaryAggregates, mark: HistoryMark, now: number): string {
  return JSON.stringify({ at: now, mark, layouts: aggregates.carried(now) });
}

/**
 * The figures `carriedText` wrote, or null when the text is damaged, too old, or from a later time
 * than now (a clock set back would count runs the carried week left out).
 */
export function carriedFromText(text: string | null, now: number): CarriedFigures | null {
  if (text === null) return null;
  let value: { at?: unknown; mark?: Partial<HistoryMark>; layouts?: unknown };
  try {
    value = JSON.parse(text);
  } catch {
    return null;
  }
  if (typeof value !== 'object' || value === null || !isFiniteNumber(value.at)) return null;
  if (value.at > now || now - value.at > CARRY_MAX_AGE_MS) return null;
  const mark = value.mark;
  if (typeof mark !== 'object' || mark === null || !isFiniteNumber(mark.count)) return null;
  if (mark.lastKey !== null && !isFiniteNumber(mark.lastKey)) return null;
  const aggregates = SummaryAggregates.fromCarried(value.layouts);
  return aggregates && { mark: { count: mark.count, lastKey: mark.lastKey }, aggregates };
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
  history: {
    loadHistory(): Promise<readonly unknown[]>;
    /** The whole history, or null when the store still matches the mark; one transaction. */
    loadHistoryUnless?(mark: HistoryMark): Promise<readonly unknown[] | null>;
  };
  /**
   * Figures handed over by the page before (an import that has just written the history), or
   * null; taken once, at the first read, which then reads the history only if it has changed since.
   */
  carried?(): CarriedFigures | null;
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
    const { history } = this.deps;
    const unless = history.loadHistoryUnless?.bind(history);
    const carried = this.reads === 1 && unless ? (this.deps.carried?.() ?? null) : null;
    // Mark check and fallback read share one transaction, so the figures are of one moment, as a
    // plain read's are, and a run written meanwhile is counted once.
    const loading =
      carried && unless
        ? unless(carried.mark).then((stored) => (stored === null ? carried.aggregates : SummaryAggregates.of(stored)))
        : history.loadHistory().then((stored) => SummaryAggregates.of(stored));
    this.loading = loading;
    loading.catch(() => {
      if (this.loading === loading) this.loading = null;
    });
    return loading;
  }
}
