// The "Lektionen" card on the page: a table of the lessons, each lesson's name a button that starts it.
import { html, renderMarkup, type Markup } from '../page/markup.dom';
import { overviewCells, type OverviewRow } from './overview';

export const OVERVIEW_TITLE = 'Lektionen';

/** The card's frame, once; `showOverview` fills its table. */
export function overviewCard(): Markup {
  return html`
    <section id="lektionen" class="card lektionen" aria-labelledby="lektionenTitel">
      <h2 id="lektionenTitel">${OVERVIEW_TITLE}</h2>
      <div class="table-scroll">
        <table class="overview">
          <thead><tr><th scope="col">Lektion</th><th scope="col">Stand</th><th scope="col">Bestes Tempo</th><th scope="col">Übungen</th></tr></thead>
          <tbody id="lektionenZeilen"></tbody>
        </table>
      </div>
    </section>
  `;
}

export function showOverview(body: HTMLElement, rows: readonly OverviewRow[]): void {
  renderMarkup(
    body,
    html`${rows.map((row) => {
      const cells = overviewCells(row);
      return html`
        <tr class="is-${row.status}">
          <th scope="row"><button type="button" class="link" data-lesson="${row.index}" ${row.status === 'current' ? html`aria-current="true"` : html``}>${row.label}</button></th>
          <td>${cells.status}</td><td>${cells.best}</td><td>${cells.runs}</td>
        </tr>`;
    })}`,
  );
}

/** A click on a lesson's name hands its index to `choose`. */
export function attachOverview(body: HTMLElement, choose: (index: number) => void): void {
  body.addEventListener('click', (event) => {
    const button = (event.target as Element).closest<HTMLButtonElement>('button[data-lesson]');
    if (button) choose(Number(button.dataset.lesson));
  });
}
