// Practising beside the lesson plan: a drill of a confusion or a slow pair, a chosen set of keys,
// or the learner's own text. Such a run is judged and counted like any other, but never moves the
// plan; its history entry carries what was practised, so the lesson figures leave it out.
import {
  confusionChars,
  cutSections,
  drillText,
  keySetText,
  type Confusion,
  type NgramModel,
  type Rng,
  type RunSummary,
  type SlowPair,
} from '../core';
import { roundHalfUp } from '../page/format';
import { DRILL_TEXTS } from './drill-texts';
import type { KeyValueStore } from '../storage/settings';

export type PracticeKind = 'verwechslung' | 'paar' | 'tasten' | 'text';

export const SOURCE_TEXTS = { trainer: DRILL_TEXTS.trainer, alltag: DRILL_TEXTS.alltag } as const;

/** "r statt t" */
export function confusionText(c: Confusion): string {
  return `${c.typed} statt ${c.expected}`;
}

/** "17× von 240" */
export function confusionCount(c: Confusion): string {
  return `${c.count}× von ${c.total}`;
}

/** "ja 410 ms · Mittel 230 ms" */
export function slowPairText(p: SlowPair): string {
  return `${p.pair} ${roundHalfUp(p.ms)} ms · Mittel ${roundHalfUp(p.medianMs)} ms`;
}

/** "Verwechslung r/t", the drill's name in its status line and in the history. */
export function confusionLabel(c: Confusion): string {
  return `Verwechslung ${confusionChars(c).join('/')}`;
}

export function slowPairLabel(p: SlowPair): string {
  return `Paar ${p.pair}`;
}

export function keysLabel(keys: readonly string[]): string {
  return `Tasten ${keys.join(' ')}`;
}

/** "Abschnitt 3 von 17" */
export function sectionText(index: number, count: number): string {
  return `Abschnitt ${index + 1} von ${count}`;
}

/** "Verwechslung r/t: 3 Läufe, 98 %" over the runs so far; the label alone before the first. */
export function drillStatus(label: string, runs: readonly RunSummary[]): string {
  if (runs.length === 0) return label;
  let right = 0;
  let all = 0;
  for (const r of runs) {
    right += r.chars;
    all += r.chars + r.errors;
  }
  const accuracy = all > 0 ? roundHalfUp((right / all) * 100) : 100;
  return `${label}: ${runs.length} ${runs.length === 1 ? 'Lauf' : 'Läufe'}, ${accuracy} %`;
}

/** What the practice screen needs of a way of practising beside the plan. */
export interface PracticeSource {
  readonly kind: PracticeKind;
  readonly label: string;
  /** The next exercise text. */
  text(rng: Rng, length: number): string;
  /** A run over the last text has ended. */
  finished(summary: RunSummary): void;
  /** The status line over the text. */
  status(): string;
}

export interface GeneratorInputs {
  taught: readonly string[];
  words: readonly string[];
  model: NgramModel | null;
}

/** Collects the runs for the status line. */
abstract class CountedSource implements PracticeSource {
  readonly runs: RunSummary[] = [];
  abstract readonly kind: PracticeKind;
  abstract readonly label: string;
  abstract text(rng: Rng, length: number): string;
  finished(summary: RunSummary): void {
    this.runs.push(summary);
  }
  status(): string {
    return drillStatus(this.label, this.runs);
  }
}

export class ConfusionDrill extends CountedSource {
  readonly kind = 'verwechslung';
  readonly label: string;
  constructor(
    private readonly confusion: Confusion,
    private readonly inputs: () => GeneratorInputs,
  ) {
    super();
    this.label = confusionLabel(confusion);
  }
  text(rng: Rng, length: number): string {
    return drillText({ ...this.inputs(), drilled: confusionChars(this.confusion), length }, rng);
  }
}

export class PairDrill extends CountedSource {
  readonly kind = 'paar';
  readonly label: string;
  constructor(
    private readonly pair: string,
    private readonly inputs: () => GeneratorInputs,
  ) {
    super();
    this.label = `Paar ${pair}`;
  }
  text(rng: Rng, length: number): string {
    return drillText({ ...this.inputs(), drilled: [...this.pair], pair: this.pair, length }, rng);
  }
}

export class KeySetPractice extends CountedSource {
  readonly kind = 'tasten';
  readonly label: string;
  constructor(
    private readonly keys: readonly string[],
    private readonly inputs: () => GeneratorInputs,
  ) {
    super();
    this.label = keysLabel(keys);
  }
  text(rng: Rng, length: number): string {
    const { words, model } = this.inputs();
    return keySetText(this.keys, words, length, rng, model);
  }
}

// ---------------------------------------------------------------------------------------------
// The own text, kept in the page's key-value store.

export const OWN_TEXT_KEY = 'tq.eigenerText';
/** The largest file the page takes: a whole novel, and still well inside the browser's storage. */
export const OWN_TEXT_MAX_BYTES = 1024 * 1024;

export interface OwnText {
  /** Already made typeable on the layout it was taken for. */
  text: string;
  /** Index of the section to type next. */
  section: number;
}

/** The stored own text, or null when there is none or it is unusable. */
export function loadOwnText(store: KeyValueStore | null): OwnText | null {
  try {
    return ownTextFrom(JSON.parse(store?.getItem(OWN_TEXT_KEY) ?? 'null'));
  } catch {
    return null;
  }
}

/** A stored or imported value as an own text, or null. */
export function ownTextFrom(value: unknown): OwnText | null {
  if (typeof value !== 'object' || value === null) return null;
  const { text, section } = value as Record<string, unknown>;
  if (typeof text !== 'string' || text.trim() === '') return null;
  return { text, section: typeof section === 'number' && Number.isInteger(section) && section >= 0 ? section : 0 };
}

/** Writes the own text; failures of the store (full, unavailable) reach the caller. */
export function saveOwnText(store: KeyValueStore | null, own: OwnText | null): void {
  if (!store) throw new Error('Kein Speicher verfügbar');
  if (own === null) store.removeItem(OWN_TEXT_KEY);
  else store.setItem(OWN_TEXT_KEY, JSON.stringify(own));
}

/**
 * The file's text, or an error with the German message for the learner: too large, not UTF-8 or
 * not text at all (a NUL byte, which no plain text holds). `decode` must reject malformed UTF-8.
 */
export function ownTextFromFile(bytes: Uint8Array, decode: (bytes: Uint8Array) => string): string {
  if (bytes.length > OWN_TEXT_MAX_BYTES) throw new Error(DRILL_TEXTS.ownTooLarge);
  if (bytes.includes(0)) throw new Error(DRILL_TEXTS.ownNotText);
  let text: string;
  try {
    text = decode(bytes);
  } catch {
    throw new Error(DRILL_TEXTS.ownNotText);
  }
  // A byte order mark is no character of the text.
  return text.startsWith('\uFEFF') ? text.slice(1) : text;
}

/** The own text's sections, the learner's place in them, and moving on after each run. */
export class OwnTextPractice extends CountedSource {
  readonly kind = 'text';
  readonly label = DRILL_TEXTS.ownTitle;
  private sections: string[] = [];
  /** True once the last section was typed and the place went back to the first. */
  wrapped = false;

  constructor(
    private own: OwnText,
    private readonly save: (own: OwnText) => void,
    length: number,
  ) {
    super();
    this.sections = cutSections(own.text, length);
    if (this.own.section >= this.sections.length) this.own = { ...own, section: 0 };
  }

  get section(): number {
    return this.own.section;
  }

  get count(): number {
    return this.sections.length;
  }

  text(): string {
    return this.sections[this.own.section] ?? '';
  }

  override finished(summary: RunSummary): void {
    super.finished(summary);
    const next = this.own.section + 1;
    this.wrapped = next >= this.sections.length;
    this.own = { ...this.own, section: this.wrapped ? 0 : next };
    this.save(this.own);
  }

  override status(): string {
    const place = sectionText(this.own.section, this.sections.length);
    const head = this.runs.length > 0 ? drillStatus(this.label, this.runs) : this.label;
    return `${head} · ${place}${this.wrapped ? ` · ${DRILL_TEXTS.ownDone}` : ''}`;
  }
}
