// The quick choices of keys to practise, by name; which keys each one means depends on the layout.
export type KeyShortcut = 'links' | 'rechts' | 'grundreihe' | 'ziffern' | 'satzzeichen';

export const KEY_SHORTCUT_TITLES: Readonly<Record<KeyShortcut, string>> = Object.freeze({
  links: 'linke Hand',
  rechts: 'rechte Hand',
  grundreihe: 'Grundreihe',
  ziffern: 'Ziffern',
  satzzeichen: 'Satzzeichen',
});
