// The card "Üben nach Wahl" and the line over a text practised beside the plan, as the page draws
// them in its first frame; `DrillsView` fills and wires them once the drills' logic has loaded.
import { KEY_SHORTCUT_TITLES, type KeyShortcut } from '../core/start';
import { html, type Markup } from '../page/markup.dom';
import { DRILL_TEXTS } from './drill-texts';

/** The line over the exercise text with the way back to the plan; hidden while the plan runs. */
export function sourceBar(): Markup {
  return html`
    <div id="nebenbei" class="banner nebenbei" hidden>
      <p id="nebenbeiText" role="status"></p>
      <button type="button" id="zumPlan" class="btn btn-secondary">${DRILL_TEXTS.backToPlan}</button>
    </div>
  `;
}

const SHORTCUTS = Object.keys(KEY_SHORTCUT_TITLES) as KeyShortcut[];

export function drillsCard(): Markup {
  return html`
    <section id="ueben" class="card ueben" aria-labelledby="uebenTitel">
      <h2 id="uebenTitel">Üben nach Wahl</h2>
      <div class="ueben-teile">
        <section class="ueben-teil" aria-labelledby="verwTitel">
          <h3 id="verwTitel">${DRILL_TEXTS.confusionsTitle}</h3>
          <ol id="verwechslungen" class="drill-list"></ol>
        </section>
        <section class="ueben-teil" aria-labelledby="paareTitel">
          <h3 id="paareTitel">${DRILL_TEXTS.slowTitle}</h3>
          <ol id="langsamePaare" class="drill-list"></ol>
        </section>
        <section class="ueben-teil" aria-labelledby="tastenTitel">
          <h3 id="tastenTitel">${DRILL_TEXTS.keysTitle}</h3>
          <div class="chips" role="group" aria-label="Schnellwahl">
            ${SHORTCUTS.map((s) => html`<button type="button" class="btn btn-chip" data-shortcut="${s}">${KEY_SHORTCUT_TITLES[s]}</button>`)}
          </div>
          <div id="tastenBild" class="key-picker" role="group" aria-label="Tasten der Tastatur"></div>
          <label class="field">Tasten<input type="text" id="tastenFeld" autocomplete="off" spellcheck="false"></label>
          <div class="actions">
            <button type="button" id="tastenUeben" class="btn btn-primary">${DRILL_TEXTS.practise}</button>
            <button type="button" id="tastenLeeren" class="btn btn-secondary">Leeren</button>
          </div>
          <p id="tastenHinweis" class="help" role="status"></p>
        </section>
        <section class="ueben-teil" aria-labelledby="eigenTitel">
          <h3 id="eigenTitel">${DRILL_TEXTS.ownTitle}</h3>
          <label class="field">Text einfügen<textarea id="eigenFeld" rows="4" spellcheck="false"></textarea></label>
          <div id="eigenZeichen" class="eigen-zeichen" hidden>
            <p id="eigenZeichenListe"></p>
            <fieldset class="choice">
              <legend>Diese Zeichen</legend>
              <label class="check"><input type="radio" name="eigenWahl" value="replace" checked> durch ihre einfache Form ersetzen</label>
              <label class="check"><input type="radio" name="eigenWahl" value="omit"> weglassen</label>
            </fieldset>
          </div>
          <div class="actions">
            <button type="button" id="eigenUeben" class="btn btn-primary">${DRILL_TEXTS.practise}</button>
            <label class="btn btn-secondary">Textdatei öffnen<input type="file" id="eigenDatei" class="visually-hidden" accept="text/plain,.txt"></label>
            <button type="button" id="eigenEntfernen" class="btn btn-danger">Entfernen</button>
          </div>
          <p id="eigenStatus" class="help" role="status"></p>
        </section>
      </div>
    </section>
  `;
}
