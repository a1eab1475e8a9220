// A layout of the learner's own: the texts of its card, and what loading, removing and writing a
// layout file does to the settings. The file chooser and the download are in layout-files.dom.ts.
import { layoutById, layoutToFile, parseLayoutFile, type Layout } from '../core/start';
import { layoutOf, ownLayouts, withOwnLayout, withoutOwnLayout } from './own-layouts';
import type { Settings } from '../storage/settings';

export const LAYOUT_FILE_TEXTS = Object.freeze({
  title: 'Eigene Layouts',
  help: 'Lade ein Layout aus einer JSON-Datei. Als Vorlage speicherst du das gewählte Layout als Datei und änderst sie.',
  load: 'Eigenes Layout laden …',
  save: 'Gewähltes Layout als Datei speichern',
  remove: 'Gewähltes eigenes Layout entfernen',
  group: 'Eigene Layouts',
  saveFailed: 'Das Layout konnte nicht gespeichert werden: der Speicher des Browsers nimmt nichts mehr an.',
});

export const layoutLoadFailedText = (fileName: string, error: string): string =>
  `„${fileName}“ wurde nicht geladen. ${error}`;
export const layoutLoadedText = (name: string): string => `„${name}“ ist geladen und gewählt.`;
export const layoutRemovedText = (name: string, now: string): string =>
  `„${name}“ ist entfernt; gewählt ist jetzt „${now}“.`;
export const layoutSavedText = (fileName: string): string => `Gespeichert als „${fileName}“.`;

export const LAYOUT_FILE_MEDIA_TYPE = 'application/json';

export function layoutFileName(layout: Layout): string {
  return `tastora-layout-${layout.id}.json`;
}

/** The file of a layout as the page writes it: the format documented for learners, indented. */
export function serializeLayoutFile(layout: Layout): string {
  return `${JSON.stringify(layoutToFile(layout), null, 2)}\n`;
}

export type SettingsChange = { ok: true; settings: Settings; layout: Layout } | { ok: false; error: string };

/** The settings with a file's layout added (or replacing the one of its name) and chosen. */
export function settingsWithLoadedLayout(settings: Settings, text: string): SettingsChange {
  const result = parseLayoutFile(text);
  if (!result.ok) return result;
  const next: Settings = {
    ...settings,
    ownLayouts: withOwnLayout(settings.ownLayouts, result.file, result.layout.id),
    layoutId: result.layout.id,
    lessonIndex: 0,
  };
  return { ok: true, settings: next, layout: layoutOf(next) };
}

/** The settings without the chosen own layout; the first built-in layout is chosen instead. */
export function settingsWithoutLayout(settings: Settings, id: string): SettingsChange {
  if (!ownLayouts(settings).some((layout) => layout.id === id)) {
    return { ok: false, error: 'Das gewählte Layout ist kein eigenes.' };
  }
  const next: Settings = {
    ...settings,
    ownLayouts: withoutOwnLayout(settings.ownLayouts, id),
    layoutId: layoutById(null).id,
    lessonIndex: 0,
  };
  return { ok: true, settings: next, layout: layoutOf(next) };
}
