// Which finger types a character, and with which modifier: the finger hint line's contents and the
// on-screen keyboard's finger colours.
import { fingerForChar, keyForChar, type FingerId, type Layout, type ModifierKey } from '../core/start';

export interface FingerInfo {
  /** German name, as used unchanged in the keyboard's tooltips. */
  name: string;
  /** One-letter label drawn on the keys. */
  label: string;
  /** A reference to the chosen palette's colour, so that a change of palette needs no redraw. */
  color: string;
}

/** Text drawn on a finger colour is always black: every colour of both palettes is light enough. */
export const ON_FINGER_COLOR = '#000000';

export const FINGER_INFO: Readonly<Record<FingerId, FingerInfo>> = Object.freeze({
  L5: { name: 'linker kleiner Finger', label: 'K', color: 'var(--finger-5)' },
  L4: { name: 'linker Ringfinger', label: 'R', color: 'var(--finger-4)' },
  L3: { name: 'linker Mittelfinger', label: 'M', color: 'var(--finger-3)' },
  L2: { name: 'linker Zeigefinger', label: 'Z', color: 'var(--finger-2)' },
  L1: { name: 'linker Daumen', label: 'D', color: 'var(--finger-1)' },
  R1: { name: 'rechter Daumen', label: 'D', color: 'var(--finger-1)' },
  R2: { name: 'rechter Zeigefinger', label: 'Z', color: 'var(--finger-2)' },
  R3: { name: 'rechter Mittelfinger', label: 'M', color: 'var(--finger-3)' },
  R4: { name: 'rechter Ringfinger', label: 'R', color: 'var(--finger-4)' },
  R5: { name: 'rechter kleiner Finger', label: 'K', color: 'var(--finger-5)' },
});

export const HINT_TEXTS = Object.freeze({
  space: 'Leerzeichen',
  shiftLeft: 'Linke Umschalttaste',
  shiftRight: 'Rechte Umschalttaste',
  altgr: 'AltGr',
  mod3Left: 'Mod3 links (Feststelltaste) halten',
  mod3Right: 'Mod3 rechts (Taste neben Enter) halten',
  mod4Left: 'Mod4 links (Taste neben linker Umschalttaste) halten',
  mod4Right: 'Mod4 rechts (AltGr) halten',
  noFinger: 'keine Fingerzuordnung in diesem Layout',
  noFingerCapitalised: 'Keine Fingerzuordnung in diesem Layout',
});

/** Display name: the German name with its first character upper-cased by German rules. */
export function fingerDisplayName(finger: FingerId): string {
  const name = FINGER_INFO[finger].name;
  return name.charAt(0).toLocaleUpperCase('de') + name.slice(1);
}

export interface FingerColor {
  finger: FingerId;
  background: string;
  color: string;
}

export function fingerColorFor(char: string, layout: Layout): FingerColor | null {
  const finger = fingerForChar(char, layout);
  if (finger === null) return null;
  return { finger, background: FINGER_INFO[finger].color, color: ON_FINGER_COLOR };
}

export type HintModifier =
  | {
      type: 'shift';
      label: string;
      finger: FingerId;
      fingerLabel: string;
      color: string;
      textColor: string;
    }
  | { type: 'altgr'; label: string }
  | {
      type: 'mod3' | 'mod4';
      label: string;
      /** Key position of the Mod key to hold. */
      code: string;
      finger: FingerId;
      fingerLabel: string;
      color: string;
      textColor: string;
    };

const MOD_LABELS: Readonly<Record<string, string>> = Object.freeze({
  'mod3 left': HINT_TEXTS.mod3Left,
  'mod3 right': HINT_TEXTS.mod3Right,
  'mod4 left': HINT_TEXTS.mod4Left,
  'mod4 right': HINT_TEXTS.mod4Right,
});

/** The Mod key of the level on the other hand than the typing finger, as with Shift. */
function modKeyFor(layout: Layout, level: 'mod3' | 'mod4', finger: FingerId): ModifierKey | null {
  const side = finger.startsWith('L') ? 'right' : 'left';
  const keys = layout.modifiers.filter((m) => m.level === level);
  return keys.find((m) => m.side === side) ?? keys[0] ?? null;
}

export type FingerHint =
  | { kind: 'idle'; charLabel: ''; text: '' }
  | { kind: 'unknown'; charLabel: string; text: string }
  | {
      kind: 'char';
      charLabel: string;
      text: string;
      finger: FingerId;
      fingerLabel: string;
      color: string;
      textColor: string;
      modifier?: HintModifier;
    };

export type HintRole = 'char' | 'finger' | 'mod' | 'mod-finger' | 'unknown';

export interface HintSegment {
  role: HintRole;
  text: string;
  background?: string;
  color?: string;
}

// Control, format, surrogate, private-use and unassigned code points have no visible glyph.
const INVISIBLE = /^\p{C}$/u;

/** How a character is named in the hint line. */
export function charLabel(char: string): string {
  if (char === ' ') return HINT_TEXTS.space;
  return INVISIBLE.test(char) ? '' : char;
}

export function hintFor(char: string | null | undefined, layout: Layout): FingerHint {
  if (char === null || char === undefined || char === '') return { kind: 'idle', charLabel: '', text: '' };
  const label = charLabel(char);
  const location = keyForChar(char, layout);
  const finger = fingerForChar(char, layout);
  if (location === null || finger === null) {
    const text = label === '' ? HINT_TEXTS.noFingerCapitalised : `${label}: ${HINT_TEXTS.noFinger}`;
    return { kind: 'unknown', charLabel: label, text };
  }
  const fingerLabel = fingerDisplayName(finger);
  const hint: FingerHint = {
    kind: 'char',
    charLabel: label,
    text: `${label} · ${fingerLabel}`,
    finger,
    fingerLabel,
    color: FINGER_INFO[finger].color,
    textColor: ON_FINGER_COLOR,
  };
  if (location.level === 'shift') {
    // Shift is pressed by the little finger of the other hand, so both hands share the work.
    const modFinger: FingerId = finger.startsWith('L') ? 'R5' : 'L5';
    const shiftLabel = modFinger.startsWith('R') ? HINT_TEXTS.shiftRight : HINT_TEXTS.shiftLeft;
    const modFingerLabel = fingerDisplayName(modFinger);
    hint.modifier = {
      type: 'shift',
      label: shiftLabel,
      finger: modFinger,
      fingerLabel: modFingerLabel,
      color: FINGER_INFO[modFinger].color,
      textColor: ON_FINGER_COLOR,
    };
    hint.text += ` + ${shiftLabel} (${modFingerLabel})`;
  } else if (location.level === 'altgr') {
    hint.modifier = { type: 'altgr', label: HINT_TEXTS.altgr };
    hint.text += ` + ${HINT_TEXTS.altgr}`;
  } else if (location.level === 'mod3' || location.level === 'mod4') {
    const key = modKeyFor(layout, location.level, finger);
    if (key) {
      const label = MOD_LABELS[`${key.level} ${key.side}`];
      const modFingerLabel = fingerDisplayName(key.finger);
      hint.modifier = {
        type: location.level,
        label,
        code: key.code,
        finger: key.finger,
        fingerLabel: modFingerLabel,
        color: FINGER_INFO[key.finger].color,
        textColor: ON_FINGER_COLOR,
      };
      hint.text += ` + ${label} (${modFingerLabel})`;
    }
  }
  return hint;
}

export function hintSegments(hint: FingerHint): HintSegment[] {
  if (hint.kind === 'idle') return [];
  if (hint.kind === 'unknown') return [{ role: 'unknown', text: hint.text }];
  const segments: HintSegment[] = [
    { role: 'char', text: hint.charLabel, background: hint.color, color: hint.textColor },
    { role: 'finger', text: hint.fingerLabel, background: hint.color, color: hint.textColor },
  ];
  const mod = hint.modifier;
  if (mod) {
    segments.push({ role: 'mod', text: `+ ${mod.label}` });
    if (mod.type !== 'altgr') {
      segments.push({ role: 'mod-finger', text: mod.fingerLabel, background: mod.color, color: mod.textColor });
    }
  }
  return segments;
}
