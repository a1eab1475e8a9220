// The "Fortschritt" card's figures on the page.
import type { SummaryTexts } from './summary';

/** Writes the texts into the card's three value elements. */
export function writeSummary(root: ParentNode, texts: SummaryTexts): void {
  for (const id of ['weekCount', 'bestWpm', 'practiceTime'] as const) {
    const el = root.querySelector(`#${id}`);
    if (el) el.textContent = texts[id];
  }
}
