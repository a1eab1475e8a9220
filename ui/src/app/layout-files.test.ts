import { readFileSync } from 'node:fs';
import { describe, expect, it } from 'vitest';
import { layoutById, LAYOUTS, layoutToFile, type LayoutFile } from '../core';
import { layoutFileName, serializeLayoutFile, settingsWithLoadedLayout, settingsWithoutLayout } from './layout-files';
import { layoutOf } from './own-layouts';
import { defaultSettings, loadSettings, MemoryStore, SETTINGS_KEY, type Settings } from '../storage/settings';

/** A learner's file: QWERTZ with y and z swapped back, under a name of its own. */
function ownFile(name = 'Mein QWERTY-Z'): LayoutFile {
  const file = layoutToFile(layoutById('qwertz-de'));
  file.name = name;
  for (const key of file.keys) {
    if (key.code === 'KeyY') Object.assign(key, { normal: 'y', shift: 'Y' });
    if (key.code === 'KeyZ') Object.assign(key, { normal: 'z', shift: 'Z' });
  }
  return file;
}

function storeWith(record: unknown): MemoryStore {
  return new MemoryStore({ [SETTINGS_KEY]: JSON.stringify(record) });
}

describe('loading and removing an own layout', () => {
  it('adds the file, chooses its layout and starts its plan from the first lesson', () => {
    const before: Settings = { ...defaultSettings(), lessonIndex: 4 };
    const change = settingsWithLoadedLayout(before, JSON.stringify(ownFile()));
    if (!change.ok) throw new Error(change.error);
    expect(change.settings).toMatchObject({ layoutId: 'eigen-mein-qwerty-z', lessonIndex: 0 });
    expect(change.settings.ownLayouts).toHaveLength(1);
    expect(layoutOf(change.settings).keys.find((k) => k.code === 'KeyY')?.normal).toBe('y');
    expect(before).toEqual({ ...defaultSettings(), lessonIndex: 4 });
  });

  it('replaces a file of the same name and keeps the others', () => {
    let settings = defaultSettings();
    for (const file of [ownFile('A'), ownFile('B'), { ...ownFile('A'), language: 'en' as const }]) {
      const change = settingsWithLoadedLayout(settings, JSON.stringify(file));
      if (!change.ok) throw new Error(change.error);
      settings = change.settings;
    }
    expect(settings.ownLayouts?.map((f) => `${f.name} ${f.language}`)).toEqual(['A en', 'B de']);
  });

  it('changes nothing for a bad file and names the fault', () => {
    const before = defaultSettings();
    const bad = { ...ownFile(), keys: ownFile().keys.filter((k) => k.normal !== 'q') };
    expect(settingsWithLoadedLayout(before, JSON.stringify(bad))).toEqual({
      ok: false,
      error: 'Dem Layout fehlt der Buchstabe „q“, den die Sprache „de“ braucht.',
    });
    expect(before).toEqual(defaultSettings());
  });

  it('removes the chosen own layout and goes back to the first built-in one', () => {
    const loaded = settingsWithLoadedLayout(defaultSettings(), JSON.stringify(ownFile()));
    if (!loaded.ok) throw new Error(loaded.error);
    const removed = settingsWithoutLayout(loaded.settings, loaded.settings.layoutId);
    if (!removed.ok) throw new Error(removed.error);
    expect(removed.settings).toMatchObject({ layoutId: 'qwertz-de', ownLayouts: [] });
    expect(settingsWithoutLayout(defaultSettings(), 'neo2-de')).toEqual({
      ok: false,
      error: 'Das gewählte Layout ist kein eigenes.',
    });
  });

  it('writes a file that loads again as the same board', () => {
    const neo = layoutById('neo2-de');
    const change = settingsWithLoadedLayout(defaultSettings(), serializeLayoutFile(neo));
    if (!change.ok) throw new Error(change.error);
    expect(change.layout.keys).toEqual(neo.keys);
  });
});

describe('own layouts in the stored settings', () => {
  it.each([
    {
      name: 'keeps a chosen own layout',
      layoutId: 'eigen-mein-qwerty-z',
      files: [ownFile()],
      expected: 'eigen-mein-qwerty-z',
    },
    { name: 'falls back when its file is gone', layoutId: 'eigen-mein-qwerty-z', files: [], expected: 'qwertz-de' },
    {
      name: 'falls back when its file is damaged',
      layoutId: 'eigen-mein-qwerty-z',
      files: [{ ...ownFile(), keys: 'x' }],
      expected: 'qwertz-de',
    },
    { name: 'leaves a built-in choice alone', layoutId: 'neo2-de', files: [ownFile()], expected: 'neo2-de' },
  ])('$name', ({ layoutId, files, expected }) => {
    const settings = loadSettings(storeWith({ ...defaultSettings(), layoutId, ownLayouts: files }));
    expect(settings.layoutId).toBe(expected);
    expect(layoutOf(settings).id).toBe(expected);
  });

  it('drops damaged entries and keeps the good ones', () => {
    const settings = loadSettings(storeWith({ ...defaultSettings(), ownLayouts: [42, ownFile(), { format: 'x' }] }));
    expect(settings.ownLayouts?.map((f) => f.name)).toEqual(['Mein QWERTY-Z']);
  });

  it('loads a record from before own layouts unchanged', () => {
    const record = { ...defaultSettings(), layoutId: 'qwerty-us', lessonIndex: 3 };
    expect(loadSettings(storeWith(record))).toEqual(record);
  });
});

// The example files in docs/ are what the page writes; a change to a layout must update them.
it.each(LAYOUTS)('docs/layouts holds the file the page writes for $id', (layout) => {
  const path = new URL(`../../../docs/layouts/${layoutFileName(layout)}`, import.meta.url);
  expect(readFileSync(path, 'utf8')).toBe(serializeLayoutFile(layout));
});
