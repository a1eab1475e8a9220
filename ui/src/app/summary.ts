// The "Fortschritt" card: three figures computed afresh from the run history of the current layout.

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

/**
 * One pass over the history as stored, allocating nothing per entry; it runs after every finished
 * run, over tens of thousands of entries. A damaged entry (not a record, or a field that is not a
 * number) plays no part in the figure the broken field would feed; the rest of it still counts.
 */
export function computeSummary(history: readonly unknown[], layoutId: string, now: number): SummaryFigures {
  const weekStart = now - WEEK_MS;
  let kept = 0;
  let week = 0;
  let best = 0;
  let practice = 0;
  for (let i = 0; i < history.length; i++) {
    const entry = history[i] as Record<string, unknown> | null;
    if (typeof entry !== 'object' || entry === null || entry.layoutId !== layoutId) continue;
    kept++;
    const at = entry.at;
    if (isFiniteNumber(at) && at >= weekStart) week++;
    const wpm = entry.wpm;
    if (isFiniteNumber(wpm) && wpm > best) best = wpm;
    const duration = entry.durationMs;
    if (isFiniteNumber(duration) && duration > 0) practice += duration;
  }
  return { weekCount: week, bestWpm: kept > 0 ? best : null, practiceMs: practice };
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

export function writeSummary(root: ParentNode, texts: SummaryTexts): void {
  for (const id of ['weekCount', 'bestWpm', 'practiceTime'] as const) {
    const el = root.querySelector(`#${id}`);
    if (el) el.textContent = texts[id];
  }
}

export interface SummaryDeps {
  root: ParentNode;
  history: { loadHistory(): Promise<readonly unknown[]> };
  /** The settings' current layout id, read at every refresh. */
  layoutId(): string;
  /** Wall clock, ms since 1970. */
  wallNow?(): number;
}

/** The refresh the page calls at start-up, after a layout change and after every run. */
export function summaryRefresher(deps: SummaryDeps): () => Promise<void> {
  return async () => {
    const history = await deps.history.loadHistory();
    const now = deps.wallNow ? deps.wallNow() : Date.now();
    writeSummary(deps.root, summaryTexts(computeSummary(history, deps.layoutId(), now)));
  };
}
