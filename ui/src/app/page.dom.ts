// The page's sections, built once into the root element; the modules find their elements by id.
import { LAYOUTS } from '../core';

export const SUPPORT_EMAIL = 'hilfe@tastora.de';
export const SUPPORT_SUBJECT = 'Tastora-Trainer';

export interface PageOptions {
  /** Entries of the layout select, in list order. */
  layouts?: readonly { id: string; name: string }[];
  /** Daily goal options in minutes, in order. */
  goalOptions?: readonly number[];
}

const DEFAULT_GOAL_OPTIONS: readonly number[] = [10, 12, 15];

type Child = Node | string;
type Attrs = Record<string, string | boolean>;

/** Creates an element; `true` sets an empty attribute, `false` leaves it out. */
function h(doc: Document, tag: string, attrs: Attrs = {}, ...children: Child[]): HTMLElement {
  const el = doc.createElement(tag);
  for (const [name, value] of Object.entries(attrs)) {
    if (value === false) continue;
    el.setAttribute(name, value === true ? '' : value);
  }
  el.append(...children);
  return el;
}

function options(doc: Document, entries: readonly (readonly [string, string])[]): HTMLElement[] {
  return entries.map(([value, text]) => h(doc, 'option', { value }, text));
}

/** One stats entry: label, ": ", bold value, and an optional unit after it. */
function stat(doc: Document, label: string, id: string, initial: string, unit = ''): HTMLElement {
  const parts: Child[] = [`${label}: `, h(doc, 'strong', { id }, initial)];
  if (unit) parts.push(unit);
  return h(doc, 'span', { class: 'stat' }, ...parts);
}

function listItem(doc: Document, label: string, id: string, initial: string): HTMLElement {
  return h(doc, 'li', { class: 'item' }, h(doc, 'span', {}, label), h(doc, 'strong', { id }, initial));
}

export function renderPage(root: HTMLElement, opts: PageOptions = {}): void {
  const doc = root.ownerDocument;
  const layouts = opts.layouts ?? LAYOUTS;
  const goalOptions = opts.goalOptions ?? DEFAULT_GOAL_OPTIONS;

  const brand = h(
    doc,
    'a',
    { class: 'brand', href: './', 'aria-label': 'Tastora' },
    h(doc, 'img', { src: 'logo.svg', width: '40', height: '40', alt: '', 'aria-hidden': 'true' }),
    h(doc, 'h1', { class: 'wordmark' }, 'Tastora'),
  );

  const practice = h(
    doc,
    'section',
    { class: 'card' },
    h(
      doc,
      'header',
      { class: 'controls' },
      h(doc, 'label', {}, 'Layout', h(doc, 'select', { id: 'layout' }, ...options(doc, layouts.map((l) => [l.id, l.name])))),
      h(
        doc,
        'label',
        {},
        'Eingabemodus',
        h(doc, 'select', { id: 'mode' }, ...options(doc, [['physical', 'Physisch'], ['system', 'System']])),
      ),
      h(
        doc,
        'label',
        {},
        'Übungssprache',
        h(doc, 'select', { id: 'lang' }, ...options(doc, [['de', 'Deutsch'], ['en', 'English']])),
      ),
      h(doc, 'label', {}, 'Lektion', h(doc, 'select', { id: 'lesson' })),
      h(doc, 'label', { class: 'check' }, h(doc, 'input', { type: 'checkbox', id: 'stop' }), ' Bei Fehler nicht weiterspringen'),
      h(doc, 'button', { type: 'button', id: 'restart', class: 'btn btn-primary' }, 'Neuer Text'),
    ),
    h(
      doc,
      'p',
      { class: 'help' },
      'Physisch: Die App wertet die gedrückte Taste aus und übersetzt sie ins gewählte Layout. So kannst du z. B. QWERTY üben, ohne dein System umzustellen. System: Es gilt das Zeichen, das dein Betriebssystem liefert.',
    ),
  );

  const stats = h(
    doc,
    'div',
    { class: 'stats card' },
    stat(doc, 'WPM', 'wpm', '0'),
    stat(doc, 'Genauigkeit', 'acc', '100 %'),
    stat(doc, 'Zieltempo', 'target', '0', ' WPM'),
    stat(doc, 'Neu', 'new', '–'),
    stat(doc, 'Üben', 'weak', '–'),
  );

  const goal = h(
    doc,
    'section',
    { id: 'tagesziel', class: 'card tagesziel', 'aria-labelledby': 'tzTitel' },
    h(
      doc,
      'div',
      { class: 'tz-head' },
      h(doc, 'h2', { id: 'tzTitel' }, 'Tagesziel'),
      h(doc, 'p', { id: 'tzText', class: 'tz-text' }),
      h(
        doc,
        'label',
        { class: 'tz-goal' },
        'Ziel',
        h(doc, 'select', { id: 'goalMin' }, ...options(doc, goalOptions.map((m) => [String(m), `${m} Min`]))),
      ),
    ),
    h(
      doc,
      'div',
      {
        id: 'tzBar',
        class: 'bar',
        role: 'progressbar',
        'aria-labelledby': 'tzTitel',
        'aria-valuemin': '0',
        'aria-valuemax': '100',
        'aria-valuenow': '0',
      },
      h(doc, 'div', { class: 'bar-fill' }),
    ),
  );

  const pause = h(
    doc,
    'div',
    { id: 'pause', class: 'banner', role: 'status', hidden: true },
    h(doc, 'h2', {}, 'Zeit für eine kurze Pause'),
    h(
      doc,
      'p',
      {},
      'Du übst seit etwa 20 Minuten am Stück. Schau kurz vom Bildschirm weg, lass die Hände los und lockere sie, steh kurz auf, wenn du magst.',
    ),
    h(doc, 'button', { type: 'button', id: 'pauseOk', class: 'btn btn-secondary' }, 'Weiter üben'),
  );

  // A textbox role makes screen readers pass the keys through to the page instead of reading commands.
  const text = h(doc, 'div', {
    id: 'text',
    tabindex: '0',
    role: 'textbox',
    'aria-multiline': 'true',
    'aria-label': 'Übungstext',
  });

  const hint = h(doc, 'p', { id: 'hint', class: 'input-hint is-idle', role: 'status', 'aria-live': 'polite' });

  const done = h(
    doc,
    'div',
    { id: 'geschafft', class: 'banner is-success', role: 'status', hidden: true },
    h(doc, 'h2', {}, 'Heute geschafft'),
    h(doc, 'p', { id: 'geschafftText' }),
    h(doc, 'button', { type: 'button', id: 'geschafftMore', class: 'btn btn-primary' }, 'Noch eine Runde'),
  );

  const result = h(doc, 'div', { id: 'result', class: 'banner', role: 'status' });

  const kbd = h(doc, 'div', { id: 'kbd', class: 'kbd', 'aria-hidden': 'true' });

  const progress = h(
    doc,
    'section',
    { id: 'fortschritt', class: 'card fortschritt', 'aria-labelledby': 'fortschrittTitel' },
    h(doc, 'h2', { id: 'fortschrittTitel' }, 'Fortschritt'),
    h(
      doc,
      'ul',
      { class: 'list' },
      listItem(doc, 'Diese Woche', 'weekCount', '0'),
      listItem(doc, 'Bestes Tempo', 'bestWpm', '–'),
      listItem(doc, 'Übungszeit', 'practiceTime', '–'),
    ),
  );

  const programme = h(doc, 'div', { id: 'programmBereich' });

  const data = h(
    doc,
    'section',
    { class: 'card daten', 'aria-labelledby': 'datenTitel' },
    h(doc, 'h2', { id: 'datenTitel' }, 'Meine Daten'),
    h(
      doc,
      'div',
      { class: 'actions' },
      h(doc, 'button', { type: 'button', id: 'export', class: 'btn btn-primary' }, 'Daten exportieren'),
      // Visually hidden rather than display:none, so the chooser stays reachable with the keyboard.
      h(
        doc,
        'label',
        { class: 'btn btn-secondary' },
        'Daten importieren',
        h(doc, 'input', { type: 'file', id: 'import', class: 'visually-hidden', accept: 'application/json,.json' }),
      ),
      h(doc, 'button', { type: 'button', id: 'wipe', class: 'btn btn-danger' }, 'Alle Daten löschen'),
    ),
    h(doc, 'p', { id: 'datenStatus', class: 'help', role: 'status' }),
  );

  const help = h(
    doc,
    'footer',
    { class: 'hilfe' },
    h(doc, 'h2', {}, 'Hilfe'),
    h(
      doc,
      'p',
      {},
      'Frage oder Fehler gefunden? Schreib uns: ',
      h(doc, 'a', { href: `mailto:${SUPPORT_EMAIL}?subject=${encodeURIComponent(SUPPORT_SUBJECT)}` }, SUPPORT_EMAIL),
    ),
    h(
      doc,
      'p',
      {},
      h(doc, 'a', { href: 'impressum.html' }, 'Impressum'),
      ' · ',
      h(doc, 'a', { href: 'datenschutz.html' }, 'Datenschutz'),
    ),
  );

  root.replaceChildren(brand, practice, stats, goal, pause, text, hint, done, result, kbd, progress, programme, data, help);
}
