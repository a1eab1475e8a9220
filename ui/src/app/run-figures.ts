// How a run and a lesson are written on the practice screen: the live speed and accuracy, their
// running totals, the "Üben" entry and the label of a lesson.
import {
  isExtraLesson,
  slowestChars,
  weakest,
  type Lesson,
  type RunSummary,
  type StatsSet,
  type Stroke,
  type TempoMap,
} from '../core/start';
import { entryList, roundHalfUp } from '../page/format';

/** The live figures of a run: speed and accuracy as shown. */
export function liveFigures(summary: RunSummary): { wpm: string; acc: string } {
  return { wpm: String(roundHalfUp(summary.wpm)), acc: `${roundHalfUp(summary.accuracy * 100)} %` };
}

/**
 * Running totals of a run, so that the live figures cost the same at the last key as at the first.
 * Strokes are added in order, so the summed interval is the same floating-point sum as the one
 * `summarizeRun` forms, and speed and accuracy come out bit for bit equal.
 */
export class RunTotals {
  chars = 0;
  errors = 0;
  durationMs = 0;

  reset(): void {
    this.chars = 0;
    this.errors = 0;
    this.durationMs = 0;
  }

  add(stroke: Stroke): void {
    if (stroke.typed === stroke.expected) this.chars += 1;
    else this.errors += 1;
    if (stroke.dtMs !== null) this.durationMs += stroke.dtMs;
  }

  get accuracy(): number {
    const strokes = this.chars + this.errors;
    return strokes > 0 ? this.chars / strokes : 1;
  }

  get wpm(): number {
    return this.durationMs > 0 ? (this.chars * 12000) / this.durationMs : 0;
  }
}

/** The "Üben" entry: slowest characters, then weakest pairs. */
export function practiseList(tempos: TempoMap, stats: StatsSet): string {
  return entryList([...slowestChars(tempos, 3), ...weakest(stats.bigrams, 2, 5)]);
}

/** The option text of a lesson: "1: a s d f g h j k l ö". */
export function lessonLabel(lesson: Lesson): string {
  if (isExtraLesson(lesson)) return `${lesson.index + 1}: ${lesson.title}`;
  return `${lesson.index + 1}: ${lesson.newChars.join(' ')}`;
}
