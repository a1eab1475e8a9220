// The practice screen on the page: key events in, the exercise text, figures, lesson select, result
// line, hint line and keyboard out.
import { heldModifiers, type KeyInput, type Layout } from '../core/start';
import { hintFor, type FingerHint } from './hint';
import { drawKeyboard, markNextKey, renderHint } from './hint.dom';
import { FOCUS_NOTICE, GENTLE_RESULT_TEXTS, RESULT_TEXTS } from './practice-texts';
import { type PracticeView, type ResultKind } from './practice';
import { byId } from '../page/elements.dom';
import type { RunReport } from './report';
import { renderReport } from './report.dom';

/**
 * The browser event as the trainer sees it; nothing else of the event reaches the logic. The Neo
 * family's Mod3 and Mod4 are no modifiers to the browser: they come from the held key positions.
 */
export function keyInputFrom(event: KeyboardEvent, layout?: Layout, held?: ReadonlySet<string>): KeyInput {
  const input: KeyInput = {
    code: event.code,
    key: event.key,
    shiftKey: event.shiftKey,
    altGraph: event.getModifierState('AltGraph'),
    isComposing: event.isComposing,
  };
  if (layout && held && layout.modifiers.length > 0) {
    const { mod3, mod4 } = heldModifiers(layout, held);
    input.mod3 = mod3;
    input.mod4 = mod4;
  }
  return input;
}

/**
 * The key positions held down while the element has the focus. Caps Lock's own locking is not
 * looked at: a held Caps Lock is Mod3, a released one nothing. Leaving the element forgets them,
 * since its key-ups then go elsewhere.
 */
export function trackHeldKeys(el: HTMLElement): ReadonlySet<string> {
  const held = new Set<string>();
  el.addEventListener('keydown', (event) => held.add(event.code));
  el.addEventListener('keyup', (event) => held.delete(event.code));
  el.addEventListener('blur', () => held.clear());
  return held;
}

// Display states of a character element as bits; the class attribute is written whole from a
// table, so a state change is one attribute write instead of several token-list edits.
const CUR = 1;
const FINGER = 2;
const DONE = 4;
const ERR = 8;
const CHAR_CLASSES: readonly string[] = Array.from({ length: 16 }, (_, bits) =>
  ['ch', bits & CUR && 'cur', bits & FINGER && 'finger', bits & DONE && 'done', bits & ERR && 'err']
    .filter(Boolean)
    .join(' '),
);

// Inline style per finger colour; a handful of colours, so the strings are made once.
const fingerStyles = new Map<string, string>();
function fingerStyle(color: string): string {
  let style = fingerStyles.get(color);
  if (style === undefined) {
    style = `--finger-color: ${color}`;
    fingerStyles.set(color, style);
  }
  return style;
}

/**
 * The view over the rendered page. Keeps the character elements in a list so that a key press
 * touches exactly the two elements concerned and never searches the document.
 */
export class DomPracticeView implements PracticeView {
  private chars: HTMLElement[] = [];
  /** Display state of each character element (CUR, FINGER, DONE, ERR bits). */
  private states = new Uint8Array(0);
  private readonly text: HTMLElement;
  private readonly lesson: HTMLSelectElement;
  private readonly newEl: HTMLElement;
  private readonly target: HTMLElement;
  private readonly weak: HTMLElement;
  private readonly wpm: HTMLElement;
  private readonly acc: HTMLElement;
  private readonly result: HTMLElement;
  private readonly hint: HTMLElement;
  private readonly kbd: HTMLElement;
  private readonly report: HTMLElement;
  private readonly sourceBar: HTMLElement;
  private readonly sourceText: HTMLElement;
  private lessonKey = '';
  private readonly hints = new Map<Layout, Map<string, FingerHint>>();
  private hintShown: FingerHint | null = null;
  private wpmShown: string | null = null;
  private accShown: string | null = null;

  /** `gentle` tells at each verdict whether the gentle mode's wording applies. */
  constructor(
    private readonly doc: Document,
    private readonly gentle: () => boolean = () => false,
  ) {
    this.text = byId(doc, 'text');
    this.lesson = byId(doc, 'lesson') as HTMLSelectElement;
    this.newEl = byId(doc, 'new');
    this.target = byId(doc, 'target');
    this.weak = byId(doc, 'weak');
    this.wpm = byId(doc, 'wpm');
    this.acc = byId(doc, 'acc');
    this.result = byId(doc, 'result');
    this.sourceBar = byId(doc, 'nebenbei');
    this.sourceText = byId(doc, 'nebenbeiText');
    this.hint = byId(doc, 'hint');
    this.kbd = byId(doc, 'kbd');
    this.report = byId(doc, 'lauf');
    // Drawn by the style sheet over the text whenever it has no focus.
    this.text.dataset.notice = FOCUS_NOTICE;
  }

  showText(text: string): void {
    const fragment = this.doc.createDocumentFragment();
    this.chars = [];
    this.states = new Uint8Array(text.length);
    for (const char of text) {
      const span = this.doc.createElement('span');
      span.className = 'ch';
      span.textContent = char;
      this.chars.push(span);
      fragment.append(span);
    }
    this.text.replaceChildren(fragment);
  }

  markCursor(index: number, color: string | null): void {
    // The finger colour is the element's only inline style, so the attribute is written whole;
    // that is the same kind of write as the class attribute's and costs no style object per element.
    if (color !== null) this.chars[index].setAttribute('style', fingerStyle(color));
    this.setState(index, (this.states[index] & ~FINGER) | CUR | (color !== null ? FINGER : 0));
  }

  unmarkCursor(index: number): void {
    const state = this.states[index];
    if (state & FINGER) this.chars[index].removeAttribute('style');
    this.setState(index, state & ~(CUR | FINGER));
  }

  markDone(index: number): void {
    this.setState(index, this.states[index] | DONE);
  }

  markError(index: number): void {
    this.setState(index, this.states[index] | ERR);
  }

  private setState(index: number, state: number): void {
    if (state === this.states[index]) return;
    this.states[index] = state;
    this.chars[index].className = CHAR_CLASSES[state];
  }

  setLessons(labels: readonly string[], selected: number): void {
    // Rebuilt only when the plan changes; the selection follows the lesson index either way.
    const key = labels.join('\n');
    if (key !== this.lessonKey) {
      this.lessonKey = key;
      this.lesson.replaceChildren(
        ...labels.map((label, index) => {
          const option = this.doc.createElement('option');
          option.value = String(index);
          option.textContent = label;
          return option;
        }),
      );
    }
    this.lesson.value = String(selected);
  }

  selectLesson(index: number): void {
    this.lesson.value = String(index);
  }

  setNew(text: string): void {
    this.newEl.textContent = text;
  }

  setTarget(text: string): void {
    this.target.textContent = text;
  }

  setWeak(text: string): void {
    this.weak.textContent = text;
  }

  setFigures(wpm: string, acc: string): void {
    // Equal text is not written again, so an unchanged figure costs no style work; the last text
    // is kept here because reading it back from the page would cost a string per key.
    if (wpm !== this.wpmShown) {
      this.wpm.textContent = wpm;
      this.wpmShown = wpm;
    }
    if (acc !== this.accShown) {
      this.acc.textContent = acc;
      this.accShown = acc;
    }
  }

  setResult(kind: ResultKind): void {
    this.result.textContent = (this.gentle() ? GENTLE_RESULT_TEXTS : RESULT_TEXTS)[kind];
    this.result.classList.toggle('is-success', kind === 'passed' || kind === 'drillPassed');
    this.result.classList.toggle('is-danger', kind === 'failed' || kind === 'drillFailed');
  }

  showReport(report: RunReport): void {
    renderReport(this.report, report);
  }

  showSaveFailure(text: string): void {
    const note = this.doc.createElement('span');
    note.className = 'result-note';
    note.textContent = text;
    this.result.append(' ', note);
    this.result.classList.remove('is-success');
    this.result.classList.add('is-danger');
  }

  showNext(char: string | null, layout: Layout): void {
    markNextKey(this.kbd, char, layout);
    this.showHint(char, layout);
  }

  showHint(char: string | null, layout: Layout): void {
    let hints = this.hints.get(layout);
    if (!hints) {
      hints = new Map();
      this.hints.set(layout, hints);
    }
    const key = char ?? '';
    let hint = hints.get(key);
    if (!hint) {
      // A layout has a few dozen characters; their hints are worked out once.
      hint = hintFor(char, layout);
      hints.set(key, hint);
    }
    // A wrong key with stop-on-error shows the same hint again; the line is left as it is.
    if (hint === this.hintShown) return;
    this.hintShown = hint;
    renderHint(this.hint, hint);
  }

  drawKeyboard(layout: Layout): void {
    drawKeyboard(this.kbd, layout);
  }

  focusText(): void {
    this.text.focus();
  }

  showSource(status: string | null): void {
    this.sourceBar.hidden = status === null;
    if (this.sourceText.textContent !== (status ?? '')) this.sourceText.textContent = status ?? '';
  }

  showPracticeArea(): void {
    // Measured in the next frame, when the browser lays the page out anyway, not inside the key
    // handler. The area is scrolled only when part of it is off screen.
    const win = this.doc.defaultView;
    if (!win || typeof win.requestAnimationFrame !== 'function') return;
    win.requestAnimationFrame(() => {
      const top = this.text.getBoundingClientRect().top - PRACTICE_AREA_MARGIN;
      const bottom = this.kbd.getBoundingClientRect().bottom + PRACTICE_AREA_MARGIN;
      if (top < 0 || bottom > win.innerHeight) win.scrollBy(0, top);
    });
  }
}

/** Room left above the exercise text and below the keyboard when the area is scrolled into view. */
const PRACTICE_AREA_MARGIN = 8;
