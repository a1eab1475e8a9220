// How figures and lists of characters are written wherever the page shows them.

const BLANK_SYMBOL = '␣';
const LIST_SEPARATOR = ' · ';
const EMPTY_LIST = '–';

// Figures are whole numbers with halves rounded up. Products such as 0.965 × 100 land a hair
// below the half in binary; a nudge far below any real difference puts them back on it.
export function roundHalfUp(value: number): number {
  return Math.round(value + Math.abs(value) * 1e-12);
}

/** Characters or pairs as a figure shows them: joined by " · ", each blank made visible. */
export function entryList(entries: readonly string[], empty = EMPTY_LIST): string {
  if (entries.length === 0) return empty;
  return entries.map((entry) => entry.replace(/ /g, BLANK_SYMBOL)).join(LIST_SEPARATOR);
}
