// The everyday panel's rules: consent, status, settings and the "Mein Alltag" figures, the everyday
// statistics fed from the service's "alltag-key" events, their periodic save and the tip sent back.
// The service, the page's stores, the clock and the view are handed in, so a test drives the panel
// against fakes; the markup and its bindings live in panel.dom.ts.

import { emptyStats, weakest, type Layout, type StatsSet } from '../core';
import type { AlltagPanel, ShellBridge } from '../app/panel';
import { saveErrorText } from '../app/db';
import { entryList, roundHalfUp } from '../app/practice';
import { ALLTAG_GEFRAGT_KEY, ALLTAG_UEBEN_KEY, type KeyValueStore } from '../app/settings';
import {
  analyseEvent,
  applyStrokes,
  EverydayTuning,
  focusChars,
  INITIAL_STATE,
  summarize,
  tipFor,
  type AlltagKeyEvent,
  type AnalyzerState,
} from './analysis';

export type HintMode = 'every' | 'perMinute' | 'off';

/** The everyday configuration as the service holds it. */
export interface Config {
  consent: boolean;
  consentAt: string | null;
  paused: boolean;
  hints: HintMode;
  excluded: string[];
  autostart: boolean;
}

export interface AlltagStatus {
  platform: string;
  consent: boolean;
  paused: boolean;
  /** File name of the last program that may be observed, or "". */
  lastApp: string;
  /**
   * On a Wayland desktop, how keys reach the capture: "ibus" while the Tastora input source is
   * connected, "wayland" while it is not. Absent where there is a single way (Windows, X11).
   */
  route?: string;
}

/** The two page keys the panel owns are all it reads and writes of the page's store. */
export type PanelStore = Pick<KeyValueStore, 'getItem' | 'setItem'>;

export interface AlltagStorage {
  loadAlltag(layoutId: string): Promise<StatsSet>;
  saveAlltag(layoutId: string, stats: StatsSet): Promise<void>;
}

export const HINT_MODES: readonly { readonly value: HintMode; readonly label: string }[] = Object.freeze([
  { value: 'every', label: 'bei jedem Eingabefeld' },
  { value: 'perMinute', label: 'höchstens einmal pro Minute und Programm' },
  { value: 'off', label: 'aus' },
]);

/** A paragraph that opens with bold words. */
export interface LeadText {
  bold: string;
  rest: string;
}

/** Every text of the two cards; a few depend on the platform the service runs on. */
export interface PanelTexts {
  title: string;
  bannerLabel: string;
  bannerTitle: string;
  bannerIntro: string;
  recorded: LeadText;
  neverRecorded: LeadText;
  /** "… mit " Strg+Alt+P " oder …": the keys sit between the two halves. */
  pauseBefore: string;
  pauseKeys: readonly string[];
  pauseAfter: string;
  ownAccount: string;
  browserFields: string;
  yes: string;
  no: string;
  hintLabel: string;
  uebenLabel: string;
  autostartLabel: string;
  listSummary: string;
  listHelpBefore: string;
  listHelpExample: string;
  listHelpAfter: string;
  listSave: string;
  closeHelp: string;
  meinAlltag: string;
  figureLabels: { anschlaege: string; tempo: string; genau: string; tasten: string; paare: string };
  meinAlltagHelp: string;
}

const COMMON_TEXTS: PanelTexts = {
  title: 'Alltagsmodus',
  bannerLabel: 'Alltagsmodus einschalten',
  bannerTitle: 'Bei allem üben, was du schreibst?',
  bannerIntro:
    'Der Trainer lernt bei jeder Eingabe in anderen Programmen mit: E-Mails, Chats, Dokumente, Suchfelder. Ein kleiner Hinweis direkt am Textcursor erinnert dich an das Tastora-System. Deine schwächsten Tasten aus dem Alltag kommen dann öfter in den Übungen vor.',
  recorded: {
    bold: 'Erfasst wird',
    rest: ' nur, welche Taste du wann drückst und ob du sie gleich wieder löschst. Daraus entstehen Zahlen pro Taste und Tastenpaar.',
  },
  neverRecorded: {
    bold: 'Nie erfasst wird',
    rest: ' der Text selbst, Passwortfelder, Passwortmanager und Banking-Programme (Liste anpassbar), Eingaben aus Autotype oder Makros und Programme mit Administratorrechten.',
  },
  pauseBefore: 'Alles bleibt auf diesem Computer. Pausieren jederzeit mit ',
  pauseKeys: ['Strg', 'Alt', 'P'],
  pauseAfter: ' oder über das Symbol im Infobereich unten rechts.',
  ownAccount:
    'Nutze den Alltagsmodus nur in deinem eigenen Windows-Benutzerkonto, nicht für andere Personen am selben Konto. Schalte ihn nicht ohne Freigabe auf einem Arbeits- oder Firmen-PC ein. Bist du unter 16 Jahren, entscheide gemeinsam mit deinen Eltern.',
  browserFields:
    'Im Browser erkennt der Trainer nur Felder, die als Passwort gekennzeichnet sind. TAN-, 2FA- oder PIN-Felder ohne diese Markierung können kurz mitgezählt werden. Pausiere dann mit Strg+Alt+P oder setze das Programm auf die Ausschlussliste.',
  yes: 'Alltagsmodus einschalten',
  no: 'Nicht jetzt',
  hintLabel: 'Hinweis am Textcursor',
  uebenLabel: ' Schwache Tasten aus dem Alltag in die Übungen einbeziehen',
  autostartLabel: ' Mit Windows starten',
  listSummary: 'Programme, in denen nie erfasst wird',
  listHelpBefore: 'Ein Programm pro Zeile, Dateiname reicht (z. B. ',
  listHelpExample: 'keepass.exe',
  listHelpAfter: '). Passwortfelder sind immer ausgenommen.',
  listSave: 'Liste speichern',
  closeHelp:
    'Ist der Alltagsmodus eingeschaltet, legt Schließen das Fenster in den Infobereich und die Erfassung läuft weiter. Beenden über das Symbol dort. Ist er aus, beendet Schließen das Programm.',
  meinAlltag: 'Mein Alltag',
  figureLabels: {
    anschlaege: 'Anschläge',
    tempo: 'Tempo (geschätzt)',
    genau: 'Ohne Korrektur',
    tasten: 'Schwächste Tasten',
    paare: 'Schwächste Tastenpaare',
  },
  meinAlltagHelp:
    'Gespeichert werden nur Zahlen pro Taste und Tastenpaar, kein Text. „Alle Daten löschen“ entfernt auch diese Werte.',
};

// Elsewhere there is no Windows account to name, and the tray icon's place depends on the desktop.
const ELSEWHERE_TEXTS: Partial<PanelTexts> = {
  pauseAfter: ' oder über das Symbol im Infobereich.',
  ownAccount:
    'Nutze den Alltagsmodus nur in deinem eigenen Benutzerkonto, nicht für andere Personen am selben Konto. Schalte ihn nicht ohne Freigabe auf einem Arbeits- oder Firmen-PC ein. Bist du unter 16 Jahren, entscheide gemeinsam mit deinen Eltern.',
  autostartLabel: ' Beim Anmelden starten',
};

/** Platforms on which the service can capture, and so the panel offers the mode. */
const OFFERED_PLATFORMS: readonly string[] = ['windows', 'linux'];

export function isOffered(platform: string): boolean {
  return OFFERED_PLATFORMS.includes(platform);
}

export function panelTexts(platform: string): PanelTexts {
  return platform === 'windows' ? COMMON_TEXTS : { ...COMMON_TEXTS, ...ELSEWHERE_TEXTS };
}

export const STATUS_TEXTS = Object.freeze({
  notOffered: 'Der Alltagsmodus ist auf diesem System nicht verfügbar.',
  off: 'Aus: Ohne deine Einwilligung wird nichts erfasst.',
  paused: 'Pausiert. Fortsetzen hier oder mit Strg+Alt+P.',
  active: 'Aktiv: übt in anderen Programmen mit.',
  failed: 'Alltagsmodus konnte nicht gestartet werden: ',
  saveFailed: 'Alltagsstatistik nicht gespeichert: ',
  resume: 'Fortsetzen',
  pause: 'Pausieren',
  switchOff: 'Alltagsmodus ausschalten',
  switchOn: 'Alltagsmodus einschalten',
});

/**
 * On Wayland only the desktop's input method sees the keys of other programs, so the user has to
 * choose Tastora's input source; until it is connected the status line says how, per desktop.
 */
export const WAYLAND_TEXTS = Object.freeze({
  connected:
    'Aktiv über die Eingabequelle „Deutsch (Tastora)“. Programme, die die Eingabemethode umgehen (etwa Chromium oder Electron-Programme ohne Wayland-Eingabe), sieht der Trainer nicht.',
  notConnected:
    'Wartet auf die Eingabequelle: In GNOME unter Einstellungen → Tastatur → Eingabequellen „Deutsch (Tastora)“ hinzufügen und wählen. Unter KDE Plasma und sway (Fcitx 5) geht das noch nicht.',
});

const ROUTE_RECHECK_MS = 2000;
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
  if (!offered) line = STATUS_TEXTS.notOffered;
  else if (!config.consent) line = STATUS_TEXTS.off;
  else if (config.paused) line = STATUS_TEXTS.paused;
  else if (status.route === 'wayland') line = WAYLAND_TEXTS.notConnected;
  else if (status.route === 'ibus')
    line = WAYLAND_TEXTS.connected + (status.lastApp ? ` Zuletzt in ${status.lastApp}.` : '');
  else line = STATUS_TEXTS.active + (status.lastApp ? ` Zuletzt in ${status.lastApp}.` : '');
  return {
    line,
    pause: { text: config.paused ? STATUS_TEXTS.resume : STATUS_TEXTS.pause, disabled: !config.consent || !offered },
    off: { text: config.consent ? STATUS_TEXTS.switchOff : STATUS_TEXTS.switchOn, disabled: !offered },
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

/** What the controls of the cards do; the view calls these. */
export interface PanelActions {
  consent(): Promise<void>;
  notNow(): void;
  togglePause(): Promise<void>;
  /** "Alltagsmodus ausschalten", or without consent "Alltagsmodus einschalten". */
  switchOff(): Promise<void>;
  setHints(mode: HintMode): Promise<void>;
  setUeben(ticked: boolean): void;
  setAutostart(ticked: boolean): Promise<void>;
  saveList(text: string): Promise<void>;
}

/** What the panel changes on the page. */
export interface PanelView {
  showBanner(shown: boolean): void;
  showSettings(shown: boolean): void;
  showControls(controls: ControlsView): void;
  showStatus(status: StatusView): void;
  /** Replaces only the status line, as a failure does. */
  showStatusLine(text: string): void;
  showFigures(figures: FiguresView): void;
  /** Brings the consent banner into view with the least movement. */
  revealBanner(): void;
}

export interface PanelDeps {
  bridge: ShellBridge;
  /** The page's key-value store, or null when the page has none. */
  store: PanelStore | null;
  db: AlltagStorage;
  /** The trainer's current layout and its id; both follow the settings. */
  layout(): Layout;
  layoutId(): string;
  /** Wall clock, ms since 1970. */
  now(): number;
  /** Runs `fn` every `ms` milliseconds for the page's lifetime. */
  every(ms: number, fn: () => void): void;
  /** Runs `fn` when the page is about to be unloaded. */
  onUnload(fn: () => void): void;
  /** Builds the cards once the platform is known. */
  render(texts: PanelTexts, actions: PanelActions): PanelView;
  /** Failures on background paths (periodic save, status events, tip). */
  report(what: string, error: unknown): void;
  tuning?: EverydayTuning;
}

// The tip last sent: a text or null; `undefined` while nothing has been sent, which differs from null.
type SentTip = string | null | undefined;

class EverydayPanel implements AlltagPanel, PanelActions {
  private readonly tuning: EverydayTuning;
  private view!: PanelView;
  private stats: StatsSet = emptyStats();
  private analyzer: AnalyzerState = INITIAL_STATE;
  private dirty = false;
  private lastTip: SentTip = undefined;

  constructor(
    private readonly deps: PanelDeps,
    private config: Config,
    private status: AlltagStatus,
    private layoutId: string,
    private readonly offered: boolean,
  ) {
    this.tuning = deps.tuning ?? EverydayTuning;
  }

  async start(): Promise<void> {
    const { deps } = this;
    this.stats = await deps.db.loadAlltag(this.layoutId);
    // From here to the end nothing waits, so the view exists before any event handler can need it.
    deps.bridge.listen<AlltagKeyEvent>('alltag-key', ({ payload }) => this.onKey(payload));
    deps.bridge.listen('alltag-status', () => {
      this.reread().then(
        () => this.refreshStatus(),
        (error) => deps.report('Alltagsstatus konnte nicht gelesen werden', error),
      );
    });
    deps.every(this.tuning.saveEveryMs, () => this.saveInBackground());
    // Choosing the input source happens in the desktop's settings, which tell the page nothing.
    deps.every(ROUTE_RECHECK_MS, () => this.recheckRoute());
    deps.onUnload(() => this.saveInBackground());
    this.view = deps.render(panelTexts(this.status.platform), this);
    this.fullRefresh();
    // Written once per start, so the layout's record exists and the service learns the current tip.
    this.lastTip = undefined;
    this.dirty = true;
    this.saveInBackground();
  }

  // AlltagPanel

  focusFor(lessonChars: string[]): string[] {
    if (this.read(ALLTAG_UEBEN_KEY) === '0') return [];
    return focusChars(this.stats, lessonChars, this.tuning);
  }

  async setLayout(layoutId: string): Promise<void> {
    if (layoutId === this.layoutId) return;
    if (this.dirty) await this.save();
    this.layoutId = layoutId;
    this.stats = await this.deps.db.loadAlltag(layoutId);
    this.analyzer = INITIAL_STATE;
    this.refreshFigures();
  }

  async resetAlltag(): Promise<void> {
    // Nothing here touches the database: the wipe has deleted it and holds every write until the reload.
    this.stats = emptyStats();
    this.analyzer = INITIAL_STATE;
    this.dirty = false;
    this.lastTip = undefined;
    this.config = await this.deps.bridge.invoke<Config>('alltag_reset');
    this.status = await this.deps.bridge.invoke<AlltagStatus>('alltag_status');
    this.fullRefresh();
  }

  // PanelActions

  consent(): Promise<void> {
    this.write(ALLTAG_GEFRAGT_KEY, '1');
    return this.change({ consent: true, consentAt: new Date(this.deps.now()).toISOString(), paused: false });
  }

  notNow(): void {
    this.write(ALLTAG_GEFRAGT_KEY, '1');
    this.fullRefresh();
  }

  togglePause(): Promise<void> {
    return this.change({ paused: !this.config.paused });
  }

  async switchOff(): Promise<void> {
    if (this.config.consent) {
      await this.change({ consent: false, consentAt: null });
      return;
    }
    // Consent is only ever given through the banner's own button; this one only shows the banner again.
    this.write(ALLTAG_GEFRAGT_KEY, '0');
    this.fullRefresh();
    this.view.revealBanner();
  }

  setHints(mode: HintMode): Promise<void> {
    return this.change({ hints: mode });
  }

  setUeben(ticked: boolean): void {
    this.write(ALLTAG_UEBEN_KEY, ticked ? '1' : '0');
  }

  setAutostart(ticked: boolean): Promise<void> {
    return this.change({ autostart: ticked });
  }

  saveList(text: string): Promise<void> {
    return this.change({ excluded: cleanExcluded(text) });
  }

  // Events and saving

  private onKey(event: AlltagKeyEvent): void {
    if (typeof event !== 'object' || event === null || typeof event.t !== 'number') return;
    const { state, stroke } = analyseEvent(this.analyzer, event, this.deps.layout(), this.tuning);
    this.analyzer = state;
    if (stroke) {
      this.stats = applyStrokes(this.stats, [stroke]);
      this.dirty = true;
    }
  }

  /** Writes the held statistics when they changed, and sends the tip when it changed. */
  async save(): Promise<void> {
    if (!this.dirty) return;
    // Cleared before the write: strokes that arrive meanwhile set it again and go with the next save.
    this.dirty = false;
    try {
      await this.deps.db.saveAlltag(this.layoutId, this.stats);
    } catch (error) {
      // The strokes are still held: the next periodic save (or the one at unload) tries again
      // instead of waiting for new strokes, which may never come before the page is left.
      this.dirty = true;
      this.view.showStatusLine(STATUS_TEXTS.saveFailed + saveErrorText(error));
      throw error;
    }
    this.refreshFigures();
    const tip = tipFor(this.stats, this.tuning);
    if (this.lastTip === undefined || tip !== this.lastTip) {
      this.lastTip = tip;
      this.deps.bridge
        .invoke('alltag_set_tip', { tip })
        .catch((error) => this.deps.report('Hinweistext nicht übermittelt', error));
    }
  }

  private saveInBackground(): void {
    this.save().catch((error) => this.deps.report('Alltagsstatistik konnte nicht gespeichert werden', error));
  }

  // Configuration

  private async reread(): Promise<void> {
    this.config = await this.deps.bridge.invoke<Config>('alltag_config');
    this.status = await this.deps.bridge.invoke<AlltagStatus>('alltag_status');
  }

  private async change(fields: Partial<Config>): Promise<void> {
    try {
      this.config = await this.deps.bridge.invoke<Config>('alltag_set_config', {
        config: { ...this.config, ...fields },
      });
      this.status = await this.deps.bridge.invoke<AlltagStatus>('alltag_status');
      this.fullRefresh();
    } catch (error) {
      // The service kept its previous configuration; show that one, then why the change failed.
      await this.reread();
      this.fullRefresh();
      this.view.showStatusLine(STATUS_TEXTS.failed + errorMessage(error));
    }
  }

  // Display

  private fullRefresh(): void {
    const { view, config } = this;
    view.showBanner(this.offered && !config.consent && this.read(ALLTAG_GEFRAGT_KEY) !== '1');
    view.showSettings(this.offered);
    view.showControls({
      hints: config.hints,
      ueben: this.read(ALLTAG_UEBEN_KEY) !== '0',
      autostart: config.autostart,
      excluded: config.excluded.join('\n'),
    });
    this.refreshStatus();
    this.refreshFigures();
  }

  private recheckRoute(): void {
    if (this.status.route !== 'wayland' || !this.config.consent) return;
    this.reread().then(
      () => this.refreshStatus(),
      (error) => this.deps.report('Alltagsstatus konnte nicht gelesen werden', error),
    );
  }

  private refreshStatus(): void {
    this.view.showStatus(statusView(this.offered, this.config, this.status));
  }

  private refreshFigures(): void {
    this.view.showFigures(figuresView(this.stats, this.tuning));
  }

  // The two page keys: an unreadable store counts as an absent key, a failed write is dropped.
  private read(key: string): string | null {
    try {
      return this.deps.store ? this.deps.store.getItem(key) : null;
    } catch {
      return null;
    }
  }

  private write(key: string, value: string): void {
    try {
      this.deps.store?.setItem(key, value);
    } catch {
      // The choice then holds until the page is reloaded.
    }
  }
}

/**
 * Creates the everyday panel: reads configuration and status, loads the layout's everyday
 * statistics, subscribes to the service's events, starts the periodic save, renders the cards and
 * writes the statistics once. A failure rejects; the caller runs the page without the panel.
 */
export async function createAlltagPanel(deps: PanelDeps): Promise<AlltagPanel> {
  const config = await deps.bridge.invoke<Config>('alltag_config');
  const status = await deps.bridge.invoke<AlltagStatus>('alltag_status');
  const panel = new EverydayPanel(deps, config, status, deps.layoutId(), isOffered(status.platform));
  await panel.start();
  return panel;
}
