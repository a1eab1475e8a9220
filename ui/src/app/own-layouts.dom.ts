// The learner's own layouts in the layout select. Part of the first frame: a select without the
// option of the chosen own layout would show no layout at all until the layout files' card loads.
import { LAYOUT_FILE_TEXTS } from './layout-files';
import { ownLayouts } from './own-layouts';
import type { Settings } from '../storage/settings';

/** The own layouts as a group after the built-in options of the select; redrawn on every change. */
export function showOwnLayouts(select: HTMLSelectElement, settings: Settings): void {
  const doc = select.ownerDocument;
  select.querySelector('optgroup[data-own]')?.remove();
  const layouts = ownLayouts(settings);
  if (layouts.length > 0) {
    const group = doc.createElement('optgroup');
    group.label = LAYOUT_FILE_TEXTS.group;
    group.dataset.own = '';
    for (const layout of layouts) group.append(new Option(layout.name, layout.id));
    select.append(group);
  }
  select.value = settings.layoutId;
}
