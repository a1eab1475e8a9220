// How the page looks, reads and sounds: the choices of the "Darstellung" card, the two finger
// palettes, and what a set of choices means for the page's root element.
import type { Palette, Settings, TextFont, Theme } from '../storage/settings';

/** Finger colour per finger number (1 thumb … 5 little finger); both hands share each colour. */
export type FingerPalette = Readonly<Record<1 | 2 | 3 | 4 | 5, string>>;

export const FINGER_PALETTES: Readonly<Record<Palette, FingerPalette>> = {
  standard: { 5: '#fbbf24', 4: '#7dd3fc', 3: '#86efac', 2: '#fda4af', 1: '#c4b5fd' },
  // Neighbouring fingers alternate between light and medium and between the yellow-orange and the
  // blue side: both differences survive each of the three cone losses, unlike red against green.
  cvd: { 5: '#ffd84d', 4: '#5b9fe0', 3: '#f4eedd', 2: '#e08a2e', 1: '#b8c9ff' },
};

/** Fingers of one hand from the little finger to the thumb: each next to the following one. */
export const FINGER_ORDER = [5, 4, 3, 2, 1] as const;

export const DISPLAY_TEXTS = Object.freeze({
  title: 'Darstellung',
  theme: 'Thema',
  themes: { system: 'System', light: 'Hell', dark: 'Dunkel' } satisfies Record<Theme, string>,
  palette: 'Fingerfarben',
  palettes: { standard: 'Standard', cvd: 'Farbenblind-sicher' } satisfies Record<Palette, string>,
  textSize: 'Schriftgröße',
  textFont: 'Schrift',
  fonts: {
    mono: 'JetBrains Mono',
    atkinson: 'Atkinson Hyperlegible Mono',
    dyslexic: 'OpenDyslexic',
  } satisfies Record<TextFont, string>,
  lineHeight: 'Zeilenabstand',
  lineHeights: ['Eng', 'Mittel', 'Weit'],
  sizes: ['Klein', 'Normal', 'Groß', 'Größer', 'Sehr groß'],
  sounds: 'Töne',
  soundError: 'Fehler',
  soundKey: 'Anschlag',
  soundPass: 'Bestanden',
  volume: 'Lautstärke',
  gentle: 'Sanfter Modus',
  gentleHelp: 'Sanfter Modus: Fehler werden erst am Ende einer Übung markiert, das Tempo ist beim Tippen ausgeblendet.',
});

export const FONT_FAMILIES: Readonly<Record<TextFont, string>> = {
  mono: "'JetBrains Mono', ui-monospace, monospace",
  atkinson: "'Atkinson Hyperlegible Mono', ui-monospace, monospace",
  dyslexic: "'OpenDyslexic', sans-serif",
};

/** What the page's root element carries for a set of choices: data attributes and custom properties. */
export interface RootLook {
  attributes: Record<'theme' | 'palette' | 'gentle', string>;
  properties: Record<string, string>;
}

/** `systemDark` is what `prefers-color-scheme` says now; only the "System" theme listens to it. */
export function rootLook(settings: Settings, systemDark: boolean): RootLook {
  const theme = settings.theme === 'system' ? (systemDark ? 'dark' : 'light') : settings.theme;
  const palette = FINGER_PALETTES[settings.palette];
  const properties: Record<string, string> = {
    '--text-size': `${settings.textSize}rem`,
    '--text-leading': String(settings.lineHeight),
    '--font-text': FONT_FAMILIES[settings.textFont],
  };
  for (const finger of FINGER_ORDER) properties[`--finger-${finger}`] = palette[finger];
  return {
    attributes: { theme, palette: settings.palette, gentle: settings.gentle ? 'on' : 'off' },
    properties,
  };
}

export type SoundKind = 'error' | 'key' | 'pass';

/** Whether the choices ask for the sound, and at which gain (0 when off). */
export function soundGain(settings: Settings, kind: SoundKind): number {
  const on = kind === 'error' ? settings.soundError : kind === 'key' ? settings.soundKey : settings.soundPass;
  return on ? settings.soundVolume / 100 : 0;
}
