// When a run passes its lesson.
import { TrainerTuning, type RunSummary } from '../core/start';

/**
 * The pass rule: enough accuracy and at least 90 % of the target speed. The small allowance keeps
 * a speed of exactly 0.9 × target passing when the product is not exact in binary.
 */
export function passes(summary: RunSummary, target: number): boolean {
  return summary.accuracy >= TrainerTuning.passAccuracy && summary.wpm >= 0.9 * target - 1e-9;
}
