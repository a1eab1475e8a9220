// The "Fortschritt" card's figures on the page, and the figures an import hands to the reloaded page.
import { carriedFromText, carriedText, type CarriedFigures, type SummaryTexts } from './summary';

/** Session storage key of the figures an import carries across the page's reload. */
export const CARRIED_FIGURES_KEY = 'tastora.importFortschritt';

/** Writes the texts into the card's three value elements. */
export function writeSummary(root: ParentNode, texts: SummaryTexts): void {
  for (const id of ['weekCount', 'bestWpm', 'practiceTime'] as const) {
    const el = root.querySelector(`#${id}`);
    if (el) el.textContent = texts[id];
  }
}

/** The window's session storage, or null where the page may not use it. */
export function sessionStore(win: Window): Storage | null {
  try {
    return win.sessionStorage ?? null;
  } catch {
    return null;
  }
}

/**
 * Leaves the figures for the page that the reload brings up. Only a speed-up: when the storage
 * refuses them (full, or not allowed), that page reads the history itself.
 */
export function carryFigures(storage: Storage | null, figures: CarriedFigures, now: number): void {
  try {
    storage?.setItem(CARRIED_FIGURES_KEY, carriedText(figures.aggregates, figures.mark, now));
  } catch {
    // Nothing to do: the next page counts the figures from the history.
  }
}

/** The carried figures, taken out of the storage so that no later page trusts them. */
export function takeCarriedFigures(storage: Storage | null, now: number): CarriedFigures | null {
  try {
    const text = storage?.getItem(CARRIED_FIGURES_KEY) ?? null;
    if (text !== null) storage?.removeItem(CARRIED_FIGURES_KEY);
    return carriedFromText(text, now);
  } catch {
    return null;
  }
}
