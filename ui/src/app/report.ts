// The report of a finished run: why it passed or failed in numbers, what it cost, which characters
// went wrong, and how it compares with the run before it in the same lesson. Worked out once at
// the run's end from the run's own strokes; the page only draws the texts.
import { TrainerTuning, type RunSummary, type Stroke } from '../core/start';

export const REPORT_TEXTS = Object.freeze({
  title: 'Letzter Lauf',
  accuracy: 'Genauigkeit',
  speed: 'Tempo',
  goal: 'Ziel',
  time: 'Zeit',
  errors: 'Fehler',
  missed: 'Verfehlt',
  noMisses: 'nichts',
  change: 'Gegenüber dem letzten Lauf dieser Lektion',
  firstRun: 'erster Lauf dieser Lektion',
  percentPoints: 'Prozentpunkte',
  next: (lessonNumber: number) => `Als Nächstes: Lektion ${lessonNumber}.`,
  lastLesson: 'Das war die letzte Lektion des Plans; du übst sie weiter.',
});

/** One pass criterion as shown: "Genauigkeit 94,7 % (Ziel 95 %)", and whether the run met it. */
export interface Criterion {
  text: string;
  met: boolean;
}

export interface RunReport {
  passed: boolean;
  /** Accuracy, then speed. */
  criteria: readonly [Criterion, Criterion];
  /** What follows a pass: the next lesson, or that there is none; empty after a failed run. */
  outlook: string;
  /** Time and errors as label and value; speed and accuracy are the criteria's figures. */
  figures: readonly { label: string; value: string }[];
  /** "e → r 2×, w · a → s", or the text for a run without a miss. */
  missed: string;
  /** "Tempo +1,2 WPM · Genauigkeit −0,8 Prozentpunkte", or the text for a lesson's first run. */
  change: string;
}

export interface ReportInput {
  summary: RunSummary;
  /** The target speed the run was judged against (before the tempos adapted). */
  target: number;
  strokes: readonly Stroke[];
  passed: boolean;
  /** Number (index + 1) of the lesson that comes next after a pass; null in the plan's last lesson. */
  nextLesson: number | null;
  /** The previous finished run of the same lesson, when there was one. */
  previous: RunSummary | null;
}

const SEPARATOR = ' · ';
const BLANK_SYMBOL = '␣';
const MINUS = '−';
/** More misses than this are summed up as "…": the line is read at a glance. */
const MAX_MISSED = 8;

/** Rounds half up to the given decimals, with the nudge that keeps 0.15 × 100 on its half. */
function rounded(value: number, digits: number): number {
  const scale = 10 ** digits;
  return Math.round(value * scale + Math.abs(value * scale) * 1e-12) / scale;
}

/** A number the German way: decimal comma, a fixed count of decimals. */
export function decimal(value: number, digits: number): string {
  return rounded(value, digits).toFixed(digits).replace('.', ',');
}

/** A difference with its sign: "+1,2", "−0,8", "±0,0". */
function signed(value: number, digits: number): string {
  const r = rounded(value, digits);
  if (r === 0) return `±${decimal(0, digits)}`;
  return `${r > 0 ? '+' : MINUS}${decimal(Math.abs(r), digits)}`;
}

/**
 * A measured value and its threshold, with as many decimals as it takes for the figures to say
 * what the verdict says: 94.96 % against 95 % fails, and must not read "95,0 % (Ziel 95 %)".
 */
function figurePair(value: number, goal: number, met: boolean): { value: string; goal: string; digits: number } {
  for (let digits = 1; digits <= 4; digits++) {
    if (rounded(value, digits) >= rounded(goal, digits) === met) {
      return { value: decimal(value, digits), goal: decimal(goal, digits), digits };
    }
  }
  return { value: decimal(value, 4), goal: decimal(goal, 4), digits: 4 };
}

function criteria(summary: RunSummary, target: number): [Criterion, Criterion] {
  const t = REPORT_TEXTS;
  const accGoal = TrainerTuning.passAccuracy * 100;
  const accMet = summary.accuracy >= TrainerTuning.passAccuracy;
  const acc = figurePair(summary.accuracy * 100, accGoal, accMet);
  // A whole-number goal reads as one ("Ziel 95 %"), however many decimals the value needs.
  const accGoalText = Number.isInteger(accGoal) ? String(accGoal) : acc.goal;
  const speedGoal = 0.9 * target;
  const speedMet = summary.wpm >= speedGoal - 1e-9;
  const speed = figurePair(summary.wpm, speedGoal, speedMet);
  return [
    { text: `${t.accuracy} ${acc.value} % (${t.goal} ${accGoalText} %)`, met: accMet },
    { text: `${t.speed} ${speed.value} WPM (${t.goal} ${speed.goal})`, met: speedMet },
  ];
}

/** "48,2 s" under a minute, "1:05 min" from a minute on. */
export function duration(ms: number): string {
  const seconds = ms / 1000;
  if (rounded(seconds, 1) < 60) return `${decimal(seconds, 1)} s`;
  const whole = Math.round(seconds);
  return `${Math.floor(whole / 60)}:${String(whole % 60).padStart(2, '0')} min`;
}

const shown = (char: string) => (char === ' ' ? BLANK_SYMBOL : char);

/** The missed characters, most often missed first, each with what was typed instead. */
export function missedList(strokes: readonly Stroke[]): string {
  const byExpected = new Map<string, Map<string, number>>();
  for (const stroke of strokes) {
    if (stroke.typed === stroke.expected) continue;
    let typed = byExpected.get(stroke.expected);
    if (!typed) {
      typed = new Map();
      byExpected.set(stroke.expected, typed);
    }
    typed.set(stroke.typed, (typed.get(stroke.typed) ?? 0) + 1);
  }
  if (byExpected.size === 0) return REPORT_TEXTS.noMisses;
  const total = (typed: Map<string, number>) => [...typed.values()].reduce((a, b) => a + b, 0);
  // A stable sort keeps the order of the first miss among equally frequent ones.
  const entries = [...byExpected].sort((a, b) => total(b[1]) - total(a[1]));
  const parts = entries.slice(0, MAX_MISSED).map(([expected, typed]) => {
    const instead = [...typed].map(([char, count]) => (count > 1 ? `${shown(char)} ${count}×` : shown(char)));
    return `${shown(expected)} → ${instead.join(', ')}`;
  });
  if (entries.length > MAX_MISSED) parts.push('…');
  return parts.join(SEPARATOR);
}

function changeText(summary: RunSummary, previous: RunSummary | null): string {
  const t = REPORT_TEXTS;
  if (!previous) return t.firstRun;
  return [
    `${t.speed} ${signed(summary.wpm - previous.wpm, 1)} WPM`,
    `${t.accuracy} ${signed((summary.accuracy - previous.accuracy) * 100, 1)} ${t.percentPoints}`,
  ].join(SEPARATOR);
}

export function runReport(input: ReportInput): RunReport {
  const { summary, passed } = input;
  const t = REPORT_TEXTS;
  const outlook = !passed ? '' : input.nextLesson === null ? t.lastLesson : t.next(input.nextLesson);
  return {
    passed,
    criteria: criteria(summary, input.target),
    outlook,
    figures: [
      { label: t.time, value: duration(summary.durationMs) },
      { label: t.errors, value: String(summary.errors) },
    ],
    missed: missedList(input.strokes),
    change: changeText(summary, input.previous),
  };
}
