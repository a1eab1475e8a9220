// The three sounds, made on the spot with Web Audio: nothing to load, and a key press only
// schedules a few nodes on the audio thread, which plays them on its own.
import type { Settings } from '../storage/settings';
import { soundGain, type SoundKind } from './display';

/** One tone of a sound: its pitch, wave and length, and when it starts after the sound's start. */
interface Tone {
  frequency: number;
  type: OscillatorType;
  offset: number;
  length: number;
}

// An error is a low, short buzz; a key a soft high tick; a pass three rising notes (C, E, G).
export const SOUND_TONES: Readonly<Record<SoundKind, readonly Tone[]>> = {
  error: [{ frequency: 196, type: 'square', offset: 0, length: 0.07 }],
  key: [{ frequency: 1760, type: 'sine', offset: 0, length: 0.03 }],
  pass: [
    { frequency: 523.25, type: 'sine', offset: 0, length: 0.35 },
    { frequency: 659.25, type: 'sine', offset: 0.12, length: 0.35 },
    { frequency: 783.99, type: 'sine', offset: 0.24, length: 0.45 },
  ],
};

// Square waves are much louder than sines at the same gain.
const LOUDNESS: Readonly<Record<OscillatorType, number>> = {
  sine: 0.5,
  square: 0.12,
  triangle: 0.4,
  sawtooth: 0.15,
  custom: 0.3,
};

export interface SoundPlayer {
  play(kind: SoundKind): void;
  /** Opens the audio device if a sound is switched on; never on a key press, where it can take long. */
  prepare(): void;
}

/**
 * A player that reads the choices at each sound. A page whose sounds are all off never opens the
 * audio device; opening it took the engine most of a second on the first key, so it is opened
 * when a sound is switched on or after start-up, and a key press meanwhile plays nothing.
 */
export function soundPlayer(win: Window, settings: Settings): SoundPlayer {
  let context: AudioContext | null = null;
  const Context = (win as Window & { AudioContext?: typeof AudioContext }).AudioContext;
  const prepare = () => {
    if (context || !Context) return;
    if ((['error', 'key', 'pass'] as const).every((kind) => soundGain(settings, kind) <= 0)) return;
    try {
      context = new Context();
    } catch (error) {
      console.error('Tastora: Tonausgabe nicht verfügbar', error);
    }
  };
  const play = (kind: SoundKind) => {
    const gain = soundGain(settings, kind);
    if (gain <= 0) return;
    const ctx = context;
    if (!ctx) {
      win.setTimeout(prepare, 0);
      return;
    }
    try {
      // A context made before the learner touched the page starts suspended; a key press may wake it.
      if (ctx.state === 'suspended') void ctx.resume();
      const start = ctx.currentTime;
      for (const tone of SOUND_TONES[kind]) {
        const osc = ctx.createOscillator();
        const envelope = ctx.createGain();
        osc.type = tone.type;
        osc.frequency.value = tone.frequency;
        const at = start + tone.offset;
        const peak = gain * LOUDNESS[tone.type];
        // A quick rise and an exponential fall: no click at either end.
        envelope.gain.setValueAtTime(0.0001, at);
        envelope.gain.exponentialRampToValueAtTime(peak, at + 0.005);
        envelope.gain.exponentialRampToValueAtTime(0.0001, at + tone.length);
        osc.connect(envelope).connect(ctx.destination);
        osc.start(at);
        osc.stop(at + tone.length + 0.02);
      }
    } catch (error) {
      // Without sound the practice goes on; the cause is left for the developer console.
      console.error('Tastora: Ton nicht abspielbar', error);
    }
  };
  return { play, prepare };
}
