// The card of the learner's own layouts: the file chooser, the download of the chosen layout as a
// file, removal, and the own layouts in the layout select.
import { MAX_LAYOUT_FILE_BYTES, type Layout } from '../core';
import { browserAdapters } from './data.dom';
import { byId } from '../page/elements.dom';
import {
  LAYOUT_FILE_MEDIA_TYPE,
  LAYOUT_FILE_TEXTS,
  layoutFileName,
  layoutLoadedText,
  layoutLoadFailedText,
  layoutRemovedText,
  layoutSavedText,
  serializeLayoutFile,
  settingsWithLoadedLayout,
  settingsWithoutLayout,
  type SettingsChange,
} from './layout-files';
import { layoutOf } from './own-layouts';
import { showOwnLayouts } from './own-layouts.dom';
import type { Settings } from '../storage/settings';

export interface LayoutFileDeps {
  settings: Settings;
  /** Writes the settings; throws when the store takes nothing. */
  save(settings: Settings): void;
  /** Starts the chosen layout anew (keyboard, progress, exercise). */
  layoutChanged(): void;
  download?(name: string, text: string, mediaType: string): void;
}

export function attachLayoutFiles(doc: Document, deps: LayoutFileDeps): { loadText(name: string, text: string): void } {
  const select = byId<HTMLSelectElement>(doc, 'layout');
  const chooser = byId<HTMLInputElement>(doc, 'layoutLoad');
  const remove = byId<HTMLButtonElement>(doc, 'layoutRemove');
  const status = byId(doc, 'layoutStatus');
  const { settings } = deps;
  const download = deps.download ?? browserAdapters(doc.defaultView as Window).download;

  const refresh = () => {
    showOwnLayouts(select, settings);
    remove.hidden = !layoutOf(settings).own;
  };
  // Either all of the change is taken over, or none: a full store leaves the page as it was.
  const apply = (change: SettingsChange & { ok: true }): boolean => {
    try {
      deps.save(change.settings);
    } catch {
      status.textContent = LAYOUT_FILE_TEXTS.saveFailed;
      return false;
    }
    for (const key of Object.keys(settings)) delete (settings as Record<string, unknown>)[key];
    Object.assign(settings, change.settings);
    refresh();
    deps.layoutChanged();
    return true;
  };
  const loadText = (name: string, text: string) => {
    const change = settingsWithLoadedLayout(settings, text);
    if (!change.ok) {
      status.textContent = layoutLoadFailedText(name, change.error);
      return;
    }
    if (apply(change)) status.textContent = layoutLoadedText(change.layout.name);
  };

  chooser.addEventListener('change', () => {
    const file = chooser.files?.[0];
    // The same file chosen again after fixing it must fire the next change as well.
    chooser.value = '';
    if (!file) return;
    if (file.size > MAX_LAYOUT_FILE_BYTES) {
      loadText(file.name, ' '.repeat(MAX_LAYOUT_FILE_BYTES + 1));
      return;
    }
    file.text().then(
      (text) => loadText(file.name, text),
      () => (status.textContent = layoutLoadFailedText(file.name, 'Die Datei ließ sich nicht lesen.')),
    );
  });
  byId(doc, 'layoutSave').addEventListener('click', () => {
    const layout: Layout = layoutOf(settings);
    const name = layoutFileName(layout);
    download(name, serializeLayoutFile(layout), LAYOUT_FILE_MEDIA_TYPE);
    status.textContent = layoutSavedText(name);
  });
  remove.addEventListener('click', () => {
    const before = layoutOf(settings);
    const change = settingsWithoutLayout(settings, before.id);
    if (!change.ok) {
      status.textContent = change.error;
      return;
    }
    if (apply(change)) status.textContent = layoutRemovedText(before.name, change.layout.name);
  });
  select.addEventListener('change', () => {
    remove.hidden = !layoutOf(settings, select.value).own;
  });
  refresh();
  return { loadText };
}
