// The practice screen's own texts: the verdict lines, the note over a text without the keys, and
// the note under a verdict whose run could not be stored.
import { saveErrorText } from '../storage/db';

export const RESULT_TEXTS = Object.freeze({
  start: 'Los geht’s: einfach tippen',
  passed: 'Bestanden! Weiter zur nächsten Lektion.',
  failed: 'Noch nicht bestanden. Ziel: mindestens 95 % Genauigkeit und Zieltempo.',
  drillPassed: 'Bestanden! Der Lernplan bleibt, wo er ist.',
  drillFailed: 'Noch nicht bestanden. Ziel: mindestens 95 % Genauigkeit und Zieltempo.',
});

/** The same verdicts in the gentle mode: what was done well first, the aim as an invitation. */
export const GENTLE_RESULT_TEXTS = Object.freeze({
  start: 'In Ruhe tippen – Fehler zeigen wir erst am Ende.',
  passed: 'Prima gemacht! Weiter geht’s mit der nächsten Lektion.',
  failed: 'Gut geübt! Noch eine Runde, dann klappt es: Ziel sind 95 % Genauigkeit und das Zieltempo.',
  drillPassed: 'Prima gemacht! Der Lernplan bleibt, wo er ist.',
  drillFailed: 'Gut geübt! Noch eine Runde, dann klappt es: Ziel sind 95 % Genauigkeit und das Zieltempo.',
});

/** Shown over the exercise text while the keys go elsewhere. */
export const FOCUS_NOTICE = 'Zum Weitertippen hier klicken';

/** Shown under the verdict when a finished run could not be stored. */
export function saveFailedText(error: unknown): string {
  return `Übung nicht gespeichert: ${saveErrorText(error)} Sie bleibt erhalten und wird mit der nächsten beendeten Übung gespeichert.`;
}
