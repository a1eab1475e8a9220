// The page's sections, built once into the root element; the modules find their elements by id.
// Texts that a module also shows or changes come from that module, so each is written once.
import { LAYOUTS } from '../core/start';
import { DAILY_TEXTS } from './daily';
import { drillsCard, sourceBar } from './drills-card.dom';
import { LAYOUT_FILE_TEXTS } from './layout-files';
import { REPORT_TEXTS } from './report';
import { GOAL_OPTIONS } from '../storage/settings';
import { displayCardMarkup } from './display.dom';
import { html, listItem, option, renderMarkup, type Markup } from '../page/markup.dom';

export const SUPPORT_EMAIL = 'hilfe@tastora.de';
export const SUPPORT_SUBJECT = 'Tastora-Trainer';

export const SKIP_LINK_TEXT = 'Zum Übungstext springen';
/** How the keys leave the exercise text, read out with it: it takes every key that types. */
export const TEXT_KEYS_TEXT = 'Tab oder Esc verlässt den Übungstext.';

export interface PageOptions {
  /** Entries of the layout select, in list order. */
  layouts?: readonly { id: string; name: string }[];
  /** Daily goal options in minutes, in order. */
  goalOptions?: readonly number[];
}

/** One stats entry: label, ": ", bold value, and an optional unit after it. */
const stat = (label: string, id: string, initial: string, unit = '') =>
  html`<span class="stat stat-${id}">${label}: <strong id="${id}">${initial}</strong>${unit}</span>`;

function pageMarkup(layouts: readonly { id: string; name: string }[], goalOptions: readonly number[]): Markup {
  const mail = `mailto:${SUPPORT_EMAIL}?subject=${encodeURIComponent(SUPPORT_SUBJECT)}`;
  return html`
    <!-- The first stop of the Tab key, so a keyboard user is not sent through every control first. -->
    <a class="skip-link" href="#text">${SKIP_LINK_TEXT}</a>

    <a class="brand" href="./" aria-label="Tastora">
      <img src="logo.svg" width="40" height="40" alt="" aria-hidden="true">
      <h1 class="wordmark">Tastora</h1>
    </a>

    <section class="card">
      <header class="controls">
        <label>Layout<select id="layout">${layouts.map((l) => option(l.id, l.name))}</select></label>
        <label>Eingabemodus<select id="mode">${[option('physical', 'Physisch'), option('system', 'System')]}</select></label>
        <label>Übungssprache<select id="lang">${[option('de', 'Deutsch'), option('en', 'English')]}</select></label>
        <label>Lektion<select id="lesson"></select></label>
        <label class="check"><input type="checkbox" id="stop"> Bei Fehler nicht weiterspringen</label>
        <button type="button" id="restart" class="btn btn-primary">Neuer Text</button>
      </header>
      <p class="help">Physisch: Die App wertet die gedrückte Taste aus und übersetzt sie ins gewählte Layout. So kannst du z. B. QWERTY üben, ohne dein System umzustellen. System: Es gilt das Zeichen, das dein Betriebssystem liefert.</p>
    </section>

    <div class="stats card">
      ${[stat('WPM', 'wpm', '0'), stat('Genauigkeit', 'acc', '100 %'), stat('Zieltempo', 'target', '0', ' WPM'), stat('Neu', 'new', '–'), stat('Üben', 'weak', '–')]}
    </div>

    <section id="tagesziel" class="card tagesziel" aria-labelledby="tzTitel">
      <div class="tz-head">
        <h2 id="tzTitel">Tagesziel</h2>
        <p id="tzText" class="tz-text"></p>
        <label class="tz-goal">Ziel<select id="goalMin">${goalOptions.map((m) => option(m, `${m} Min`))}</select></label>
      </div>
      <div id="tzBar" class="bar" role="progressbar" aria-labelledby="tzTitel" aria-valuemin="0" aria-valuemax="100" aria-valuenow="0">
        <div class="bar-fill"></div>
      </div>
    </section>

    <div id="pause" class="banner" role="status" hidden>
      <h2>${DAILY_TEXTS.breakTitle}</h2>
      <p>${DAILY_TEXTS.breakText}</p>
      <button type="button" id="pauseOk" class="btn btn-secondary">${DAILY_TEXTS.breakButton}</button>
    </div>

    ${sourceBar()}

    <!-- A textbox role makes screen readers pass the keys through to the page instead of reading commands. -->
    <div id="text" tabindex="0" role="textbox" aria-multiline="true" aria-label="Übungstext" aria-describedby="textKeys"></div>
    <p id="textKeys" class="visually-hidden">${TEXT_KEYS_TEXT}</p>

    <p id="hint" class="input-hint is-idle" role="status" aria-live="polite"></p>

    <div id="geschafft" class="banner is-success" role="status" hidden>
      <h2>${DAILY_TEXTS.doneTitle}</h2>
      <p id="geschafftText"></p>
      <button type="button" id="geschafftMore" class="btn btn-primary">${DAILY_TEXTS.doneButton}</button>
    </div>

    <div id="result" class="banner" role="status"></div>

    <section id="lauf" class="lauf" aria-labelledby="laufTitel" hidden>
      <h2 id="laufTitel">${REPORT_TEXTS.title}</h2>
      <p class="lauf-urteil"></p>
      <p class="lauf-werte"></p>
      <p class="lauf-vergleich"></p>
    </section>

    <div id="kbd" class="kbd" aria-hidden="true"></div>
    <!-- The progress views arrive after the first exercise; their places are kept so nothing moves then. -->
    <div class="card-slot" data-slot="tastenKarte" aria-hidden="true"></div>

    <section id="fortschritt" class="card fortschritt" aria-labelledby="fortschrittTitel">
      <h2 id="fortschrittTitel">Fortschritt</h2>
      <ul class="list">
        ${[listItem('Diese Woche', 'weekCount', '0'), listItem('Bestes Tempo', 'bestWpm', '–'), listItem('Übungszeit', 'practiceTime', '–')]}
      </ul>
    </section>
    <div class="card-slot" data-slot="verlauf" aria-hidden="true"></div>
    <div class="card-slot" data-slot="lektionen" aria-hidden="true"></div>

    ${drillsCard()}
    ${displayCardMarkup()}

    <div id="programmBereich"></div>

    <section class="card eigene-layouts" aria-labelledby="layoutsTitel">
      <h2 id="layoutsTitel">${LAYOUT_FILE_TEXTS.title}</h2>
      <p class="help">${LAYOUT_FILE_TEXTS.help}</p>
      <div class="actions">
        <label class="btn btn-secondary">${LAYOUT_FILE_TEXTS.load}<input type="file" id="layoutLoad" class="visually-hidden" accept="application/json,.json"></label>
        <button type="button" id="layoutSave" class="btn btn-secondary">${LAYOUT_FILE_TEXTS.save}</button>
        <button type="button" id="layoutRemove" class="btn btn-danger" hidden>${LAYOUT_FILE_TEXTS.remove}</button>
      </div>
      <p id="layoutStatus" class="help" role="status"></p>
    </section>

    <section class="card daten" aria-labelledby="datenTitel">
      <h2 id="datenTitel">Meine Daten</h2>
      <div class="actions">
        <button type="button" id="export" class="btn btn-primary">Daten exportieren</button>
        <!-- Visually hidden rather than display:none, so the chooser stays reachable with the keyboard. -->
        <label class="btn btn-secondary">Daten importieren<input type="file" id="import" class="visually-hidden" accept="application/json,.json"></label>
        <button type="button" id="wipe" class="btn btn-danger">Alle Daten löschen</button>
      </div>
      <p id="datenStatus" class="help" role="status"></p>
      <div id="sicherungen" class="sicherungen" hidden></div>
    </section>

    <footer class="hilfe">
      <h2>Hilfe</h2>
      <p>Frage oder Fehler gefunden? Schreib uns: <a href="${mail}">${SUPPORT_EMAIL}</a></p>
      <p><a href="impressum.html">Impressum</a> · <a href="datenschutz.html">Datenschutz</a></p>
    </footer>
  `;
}

export function renderPage(root: HTMLElement, opts: PageOptions = {}): void {
  renderMarkup(root, pageMarkup(opts.layouts ?? LAYOUTS, opts.goalOptions ?? GOAL_OPTIONS));
}
