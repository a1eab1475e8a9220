// The everyday panel on the page: the "Alltagsmodus" and "Mein Alltag" cards and their controls
// bound to the panel's actions.
import { byId } from '../page/elements.dom';
import { html, listItem, option, renderMarkup, type Markup } from '../page/markup.dom';
import { HINT_MODES, type LeadText, type PanelTexts } from './panel-texts';
import { type ControlsView, type FiguresView, type StatusView } from './panel-views';
import { type HintMode } from './config';
import { type PanelActions, type PanelView } from './panel';

const lead = (text: LeadText) => html`<p><strong>${text.bold}</strong>${text.rest}</p>`;

/** "Strg+Alt+P" with each key marked up as a keyboard key. */
const keys = (names: readonly string[]) => html`${names.map((name, i) => html`${i > 0 ? '+' : ''}<kbd>${name}</kbd>`)}`;

const button = (id: string, kind: 'primary' | 'secondary', text = '') =>
  html`<button type="button" id="${id}" class="btn btn-${kind}">${text}</button>`;

function cardsMarkup(t: PanelTexts): Markup {
  const figures = t.figureLabels;
  return html`
    <section class="card alltag" aria-labelledby="alltagTitel">
      <h2 id="alltagTitel">${t.title}</h2>
      <div id="alltagFrage" class="banner" role="region" aria-label="${t.bannerLabel}" hidden>
        <h3>${t.bannerTitle}</h3>
        <p>${t.bannerIntro}</p>
        ${lead(t.recorded)}
        ${lead(t.neverRecorded)}
        <p>${t.pauseBefore}${keys(t.pauseKeys)}${t.pauseAfter}</p>
        <p>${t.ownAccount}</p>
        <p>${t.browserFields}</p>
        <div class="actions">${[button('alltagJa', 'primary', t.yes), button('alltagNein', 'secondary', t.no)]}</div>
      </div>
      <p id="alltagStatus" class="help" role="status"></p>
      <div id="alltagEinstellungen">
        <div class="actions">${[button('alltagPause', 'secondary'), button('alltagAus', 'secondary')]}</div>
        <label>${t.hintLabel}<select id="alltagHinweis">${HINT_MODES.map((mode) => option(mode.value, mode.label))}</select></label>
        <label class="check"><input type="checkbox" id="alltagUeben">${t.uebenLabel}</label>
        <label class="check"><input type="checkbox" id="alltagAutostart">${t.autostartLabel}</label>
        <details>
          <summary>${t.listSummary}</summary>
          <p class="help">${t.listHelpBefore}<code>${t.listHelpExample}</code>${t.listHelpAfter}</p>
          <!-- The summary names the list; a text area has no label of its own here. -->
          <textarea id="alltagListe" rows="6" spellcheck="false" aria-label="${t.listSummary}"></textarea>
          <div class="actions">${button('alltagListeSpeichern', 'secondary', t.listSave)}</div>
        </details>
        <p class="help">${t.closeHelp}</p>
      </div>
    </section>

    <section class="card fortschritt" aria-labelledby="meinAlltagTitel">
      <h2 id="meinAlltagTitel">${t.meinAlltag}</h2>
      <ul class="list">
        ${[
          listItem(figures.anschlaege, 'maAnschlaege', '0'),
          listItem(figures.tempo, 'maTempo', '–'),
          listItem(figures.genau, 'maGenau', '–'),
          listItem(figures.tasten, 'maTasten', '–'),
          listItem(figures.paare, 'maPaare', '–'),
        ]}
      </ul>
      <p class="help">${t.meinAlltagHelp}</p>
    </section>
  `;
}

/**
 * Renders both cards into the host and binds their controls to the actions. A failing action is
 * handed to `report`; the panel has shown what the learner needs to know by then.
 */
export function renderPanel(
  host: HTMLElement,
  texts: PanelTexts,
  actions: PanelActions,
  report: (error: unknown) => void,
): PanelView {
  renderMarkup(host, cardsMarkup(texts));
  const banner = byId(host, 'alltagFrage');
  const settings = byId(host, 'alltagEinstellungen');
  const status = byId(host, 'alltagStatus');
  const pause = byId<HTMLButtonElement>(host, 'alltagPause');
  const off = byId<HTMLButtonElement>(host, 'alltagAus');
  const hints = byId<HTMLSelectElement>(host, 'alltagHinweis');
  const ueben = byId<HTMLInputElement>(host, 'alltagUeben');
  const autostart = byId<HTMLInputElement>(host, 'alltagAutostart');
  const list = byId<HTMLTextAreaElement>(host, 'alltagListe');
  const figure = {
    anschlaege: byId(host, 'maAnschlaege'),
    tempo: byId(host, 'maTempo'),
    genau: byId(host, 'maGenau'),
    tasten: byId(host, 'maTasten'),
    paare: byId(host, 'maPaare'),
  };

  const bindings: Array<[HTMLElement, 'click' | 'change', () => Promise<void> | void]> = [
    [byId(host, 'alltagJa'), 'click', () => actions.consent()],
    [byId(host, 'alltagNein'), 'click', () => actions.notNow()],
    [pause, 'click', () => actions.togglePause()],
    [off, 'click', () => actions.switchOff()],
    [hints, 'change', () => actions.setHints(hints.value as HintMode)],
    [ueben, 'change', () => actions.setUeben(ueben.checked)],
    [autostart, 'change', () => actions.setAutostart(autostart.checked)],
    [byId(host, 'alltagListeSpeichern'), 'click', () => actions.saveList(list.value)],
  ];
  for (const [element, type, action] of bindings) {
    element.addEventListener(type, () => {
      Promise.resolve().then(action).catch(report);
    });
  }

  return {
    showBanner(shown: boolean) {
      banner.hidden = !shown;
    },
    showSettings(shown: boolean) {
      settings.hidden = !shown;
    },
    showControls(controls: ControlsView) {
      hints.value = controls.hints;
      ueben.checked = controls.ueben;
      autostart.checked = controls.autostart;
      list.value = controls.excluded;
    },
    showStatus(view: StatusView) {
      status.textContent = view.line;
      pause.textContent = view.pause.text;
      pause.disabled = view.pause.disabled;
      off.textContent = view.off.text;
      off.disabled = view.off.disabled;
    },
    showStatusLine(text: string) {
      status.textContent = text;
    },
    showFigures(figures: FiguresView) {
      for (const name of Object.keys(figure) as Array<keyof FiguresView>) figure[name].textContent = figures[name];
    },
    revealBanner() {
      banner.scrollIntoView({ block: 'nearest', inline: 'nearest' });
    },
  };
}
