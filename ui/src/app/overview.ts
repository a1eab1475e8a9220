// The lesson overview: every lesson of the plan and after it, whether it is passed, the current one
// or still ahead, with the best speed and the number of runs in it, worked out from the history.
import type { Lesson } from '../core';
import type { HistoryEntry } from '../storage/db';
import { lessonLabel } from './run-figures';

export type LessonStatus = 'passed' | 'current' | 'open';

export const STATUS_TEXTS: Readonly<Record<LessonStatus, string>> = Object.freeze({
  passed: 'bestanden',
  current: 'aktuell',
  open: 'noch nicht',
});

export interface OverviewRow {
  index: number;
  label: string;
  status: LessonStatus;
  bestWpm: number | null;
  runs: number;
}

/** Accuracy a run needs for a pass; below it a rise of the lesson index was a choice by hand. */
const PASS_ACCURACY = 0.95;

const isFiniteNumber = (v: unknown): v is number => typeof v === 'number' && Number.isFinite(v);

/** The well-formed entries of one layout, oldest first; anything else in the history is skipped. */
export function layoutRuns(history: readonly unknown[], layoutId: string): HistoryEntry[] {
  const runs: HistoryEntry[] = [];
  for (const value of history) {
    if (typeof value !== 'object' || value === null) continue;
    const e = value as Partial<HistoryEntry>;
    if (e.layoutId !== layoutId || !isFiniteNumber(e.at) || !isFiniteNumber(e.wpm) || !isFiniteNumber(e.accuracy))
      continue;
    if (!Number.isInteger(e.lessonIndex) || (e.lessonIndex as number) < 0) continue;
    runs.push(e as HistoryEntry);
  }
  // Stable: entries of the same instant keep their stored order.
  return runs.sort((a, b) => a.at - b.at);
}

/**
 * The lesson each run was typed in, and whether it moved the learner on. An entry carries the
 * lesson index after its run was judged, so a pass that advanced is stored with the next lesson's
 * index: an entry one above the run before it, with a passing accuracy, belongs to the lesson
 * before. (A lesson chosen by hand one above the last and passed at once reads the same way.)
 */
export function attributeRuns(runs: readonly HistoryEntry[]): { lesson: number; advanced: boolean }[] {
  return runs.map((run, i) => {
    const before = i > 0 ? runs[i - 1].lessonIndex : null;
    const advanced = before !== null && run.lessonIndex === before + 1 && run.accuracy >= PASS_ACCURACY;
    return { lesson: advanced ? before : run.lessonIndex, advanced };
  });
}

export function overviewRows(plan: readonly Lesson[], runs: readonly HistoryEntry[], current: number): OverviewRow[] {
  const rows: OverviewRow[] = plan.map((lesson) => ({
    index: lesson.index,
    label: lessonLabel(lesson),
    status: lesson.index === current ? 'current' : 'open',
    bestWpm: null,
    runs: 0,
  }));
  attributeRuns(runs).forEach(({ lesson, advanced }, i) => {
    const row = rows[lesson];
    if (!row) return;
    row.runs += 1;
    const wpm = runs[i].wpm;
    if (row.bestWpm === null || wpm > row.bestWpm) row.bestWpm = wpm;
    if (advanced && row.status !== 'current') row.status = 'passed';
  });
  return rows;
}

export function overviewCells(row: OverviewRow): { status: string; best: string; runs: string } {
  return {
    status: STATUS_TEXTS[row.status],
    best: row.bestWpm === null ? '–' : `${Math.round(row.bestWpm)} WPM`,
    runs: String(row.runs),
  };
}
