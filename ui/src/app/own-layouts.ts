// The learner's own layouts: kept as their checked files in the settings record, so that they are
// saved, exported and imported with it, and turned into layouts once per list.
import { cleanLayoutFiles, layoutById, validateLayoutFile, type Layout, type LayoutFile } from '../core/start';

/** The settings field that holds the files. */
export interface OwnLayoutHolder {
  ownLayouts?: unknown;
}

const built = new WeakMap<readonly unknown[], readonly Layout[]>();

/** The layouts of the settings' own files (checked when the settings were loaded or changed). */
export function ownLayouts(settings: OwnLayoutHolder): readonly Layout[] {
  const files = settings.ownLayouts;
  if (!Array.isArray(files) || files.length === 0) return [];
  let layouts = built.get(files);
  if (!layouts) {
    layouts = files.flatMap((file: unknown) => {
      const result = validateLayoutFile(file);
      return result.ok ? [result.layout] : [];
    });
    built.set(files, layouts);
  }
  return layouts;
}

/** The layout an id names among the built-in and the settings' own ones, else the default. */
export function layoutOf(settings: OwnLayoutHolder & { layoutId: string }, id: string = settings.layoutId): Layout {
  return layoutById(id, ownLayouts(settings));
}

/** The list with the file added, replacing one of the same id (the same name) in place. */
export function withOwnLayout(files: unknown, file: LayoutFile, id: string): LayoutFile[] {
  const list = cleanLayoutFiles(files);
  const at = list.findIndex((f) => ownIdOf(f) === id);
  if (at >= 0) list[at] = file;
  else list.push(file);
  return list;
}

/** The list without the layout of that id. */
export function withoutOwnLayout(files: unknown, id: string): LayoutFile[] {
  return cleanLayoutFiles(files).filter((f) => ownIdOf(f) !== id);
}

function ownIdOf(file: LayoutFile): string | null {
  const result = validateLayoutFile(file);
  return result.ok ? result.layout.id : null;
}
