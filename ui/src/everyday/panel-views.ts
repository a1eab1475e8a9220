// What the everyday panel shows, worked out from the service's configuration and status and the
// everyday statistics: the status line and buttons, the "Mein Alltag" figures, the exclusion list.
import { weakest, type StatsSet } from '../core';
import { entryList, roundHalfUp } from '../page/format';
import { EverydayTuning, summarize } from './analysis';
import type { AlltagStatus, Config, HintMode } from './config';
import { STATUS_TEXTS, WAYLAND_TEXTS } from './panel-texts';

const NO_VALUE = '–';
const TOO_FEW = 'noch zu wenig Daten';
// The figures list the top five; the exercises look further (see the analysis).
const FIGURE_ENTRIES = 5;

export interface ButtonState {
  text: string;
  disabled: boolean;
}

export interface StatusView {
  line: string;
  pause: ButtonState;
  off: ButtonState;
}

export interface ControlsView {
  hints: HintMode;
  ueben: boolean;
  autostart: boolean;
  excluded: string;
}

export interface FiguresView {
  anschlaege: string;
  tempo: string;
  genau: string;
  tasten: string;
  paare: string;
}

export function statusView(offered: boolean, config: Config, status: AlltagStatus): StatusView {
  let line: string;
  if (!offered) line = status.reason || STATUS_TEXTS.notOffered;
  else if (!config.consent) line = STATUS_TEXTS.off;
  else if (config.paused) line = STATUS_TEXTS.paused;
  else if (status.route === 'wayland') line = WAYLAND_TEXTS.notConnected;
  else if (status.route === 'ibus' || status.route === 'fcitx5')
    line =
      (status.route === 'ibus' ? WAYLAND_TEXTS.connected : WAYLAND_TEXTS.connectedFcitx) +
      (status.lastApp ? ` Zuletzt in ${status.lastApp}.` : '');
  else line = STATUS_TEXTS.active + (status.lastApp ? ` Zuletzt in ${status.lastApp}.` : '');
  return {
    line,
    pause: { text: config.paused ? STATUS_TEXTS.resume : STATUS_TEXTS.pause, disabled: !config.consent || !offered },
    // A consent given in another session stays withdrawable where the mode cannot run.
    off: {
      text: config.consent ? STATUS_TEXTS.switchOff : STATUS_TEXTS.switchOn,
      disabled: !offered && !config.consent,
    },
  };
}

/** Whole numbers with a full stop every three digits: 12.345. */
export function groupDigits(n: number): string {
  return String(Math.round(n)).replace(/\B(?=(\d{3})+(?!\d))/g, '.');
}

export function figuresView(stats: StatsSet, tuning: EverydayTuning = EverydayTuning): FiguresView {
  const summary = summarize(stats);
  return {
    anschlaege: groupDigits(summary.strokes),
    tempo: summary.wpm === null ? NO_VALUE : `${roundHalfUp(summary.wpm)} WPM`,
    genau: summary.strokes === 0 ? NO_VALUE : `${roundHalfUp(summary.accuracy * 100)} %`,
    tasten: entryList(weakest(stats.keys, FIGURE_ENTRIES, tuning.minSamples), TOO_FEW),
    paare: entryList(weakest(stats.bigrams, FIGURE_ENTRIES, tuning.minPairSamples), TOO_FEW),
  };
}

/**
 * The exclusion list from the text field: one program a line, trimmed, without empty lines and
 * without repeats. Case counts: the service compares names as given.
 */
export function cleanExcluded(text: string): string[] {
  const result: string[] = [];
  for (const line of text.split('\n')) {
    const name = line.trim();
    if (name !== '' && !result.includes(name)) result.push(name);
  }
  return result;
}

/** The text of a failure: the service rejects with its error text, other failures with an Error. */
export function errorMessage(error: unknown): string {
  if (typeof error === 'object' && error !== null && typeof (error as { message?: unknown }).message === 'string') {
    return (error as { message: string }).message;
  }
  return String(error);
}
