// The run report on the page: drawn once at the end of a run, never per key.
import type { RunReport } from './report';
import { REPORT_TEXTS } from './report';

const SEPARATOR = ' · ';

/** A muted label and its bold value, as in the stats line. */
function figure(doc: Document, label: string, value: string): DocumentFragment {
  const fragment = doc.createDocumentFragment();
  const labelEl = doc.createElement('span');
  labelEl.className = 'lauf-label';
  labelEl.textContent = `${label} `;
  const valueEl = doc.createElement('strong');
  valueEl.textContent = value;
  fragment.append(labelEl, valueEl);
  return fragment;
}

export function renderReport(section: HTMLElement, report: RunReport): void {
  const doc = section.ownerDocument;
  const verdict = section.querySelector<HTMLElement>('.lauf-urteil');
  const figures = section.querySelector<HTMLElement>('.lauf-werte');
  const change = section.querySelector<HTMLElement>('.lauf-vergleich');
  if (!verdict || !figures || !change) return;

  const parts: (Node | string)[] = [];
  report.criteria.forEach((criterion, i) => {
    if (i > 0) parts.push(SEPARATOR);
    // A missed criterion is emphasised, so that it reads as the reason also without colour.
    const el = doc.createElement(criterion.met ? 'span' : 'strong');
    el.className = criterion.met ? 'criterion' : 'criterion is-missed';
    el.textContent = criterion.text;
    parts.push(el);
  });
  if (report.outlook) parts.push(SEPARATOR, report.outlook);
  verdict.replaceChildren(...parts);

  const row: (Node | string)[] = [];
  for (const { label, value } of report.figures) row.push(figure(doc, label, value), SEPARATOR);
  row.push(figure(doc, `${REPORT_TEXTS.missed}:`, report.missed));
  figures.replaceChildren(...row);

  change.replaceChildren(figure(doc, `${REPORT_TEXTS.change}:`, report.change));
  section.hidden = false;
}
