// The "Darstellung" card and the look it gives the page: theme, finger palette, exercise text and
// gentle mode go onto the root element at once; the sounds read the choices when they play.
import { LINE_HEIGHTS, PALETTES, TEXT_FONTS, TEXT_SIZES, THEMES, type Settings } from '../storage/settings';
import { byId } from '../page/elements.dom';
import { html, option, type Markup } from '../page/markup.dom';
import { DISPLAY_TEXTS as T, rootLook } from './display';

const check = (id: string, text: string) =>
  html`<label class="check"><input type="checkbox" id="${id}"> ${text}</label>`;

/** The card, closed at first: the practice screen stays where it was for everyone who never opens it. */
export function displayCardMarkup(): Markup {
  return html`
    <details id="darstellung" class="card darstellung">
      <summary><h2>${T.title}</h2></summary>
      <div class="controls">
        <label>${T.theme}<select id="theme">${THEMES.map((t) => option(t, T.themes[t]))}</select></label>
        <label>${T.palette}<select id="palette">${PALETTES.map((p) => option(p, T.palettes[p]))}</select></label>
        <label>${T.textSize}<select id="textSize">${TEXT_SIZES.map((s, i) => option(s, T.sizes[i]))}</select></label>
        <label>${T.textFont}<select id="textFont">${TEXT_FONTS.map((f) => option(f, T.fonts[f]))}</select></label>
        <label>${T.lineHeight}<select id="lineHeight">${LINE_HEIGHTS.map((h, i) => option(h, T.lineHeights[i]))}</select></label>
      </div>
      <fieldset class="controls toene">
        <legend>${T.sounds}</legend>
        ${[check('soundError', T.soundError), check('soundKey', T.soundKey), check('soundPass', T.soundPass)]}
        <label class="volume">${T.volume}<input type="range" id="soundVolume" min="0" max="100" step="10"></label>
      </fieldset>
      <div class="controls">${check('gentle', T.gentle)}</div>
      <p class="help">${T.gentleHelp}</p>
    </details>
  `;
}

/** Writes the look of the choices onto the document's root element. */
export function applyLook(doc: Document, settings: Settings, systemDark: boolean): void {
  const root = doc.documentElement;
  const look = rootLook(settings, systemDark);
  for (const [name, value] of Object.entries(look.attributes)) root.dataset[name] = value;
  for (const [name, value] of Object.entries(look.properties)) root.style.setProperty(name, value);
  // Form controls and scroll bars follow the theme too.
  root.style.colorScheme = look.attributes.theme;
}

type SelectField = 'theme' | 'palette' | 'textSize' | 'textFont' | 'lineHeight';
type CheckField = 'soundError' | 'soundKey' | 'soundPass' | 'gentle';
const SELECTS: readonly SelectField[] = ['theme', 'palette', 'textSize', 'textFont', 'lineHeight'];
const CHECKS: readonly CheckField[] = ['soundError', 'soundKey', 'soundPass', 'gentle'];
const NUMERIC = new Set<SelectField>(['textSize', 'lineHeight']);

export interface DisplayDeps {
  /** The page's one settings record, changed in place. */
  settings: Settings;
  save(settings: Settings): void;
  /** After a change has been applied and saved; `field` names the setting. */
  changed?(field: string): void;
}

/**
 * Shows the stored choices in the card, applies them, and applies and saves every change at once.
 * The "System" theme follows the system's scheme while the page is open.
 */
export function attachDisplayCard(doc: Document, win: Window, deps: DisplayDeps): void {
  const { settings } = deps;
  const dark = win.matchMedia?.('(prefers-color-scheme: dark)');
  const apply = () => applyLook(doc, settings, dark?.matches ?? true);
  dark?.addEventListener('change', apply);

  const record = settings as Record<string, unknown>;
  const commit = (field: string, value: unknown) => {
    record[field] = value;
    apply();
    deps.save(settings);
    deps.changed?.(field);
  };
  for (const field of SELECTS) {
    const select = byId<HTMLSelectElement>(doc, field);
    select.value = String(settings[field]);
    select.addEventListener('change', () => commit(field, NUMERIC.has(field) ? Number(select.value) : select.value));
  }
  for (const field of CHECKS) {
    const box = byId<HTMLInputElement>(doc, field);
    box.checked = settings[field];
    box.addEventListener('change', () => commit(field, box.checked));
  }
  const volume = byId<HTMLInputElement>(doc, 'soundVolume');
  volume.value = String(settings.soundVolume);
  volume.addEventListener('change', () => commit('soundVolume', Number(volume.value)));
  apply();
}
