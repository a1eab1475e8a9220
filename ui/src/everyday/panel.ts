// The everyday panel's controller: consent, status and settings kept with the service, the everyday
// statistics fed from the service's "alltag-key" events, their periodic save and the tip sent back.
// The service, the page's stores, the clock and the view are handed in, so a test drives the panel
// against fakes; its texts are in panel-texts.ts, what it shows in panel-views.ts, and the markup
// and its bindings in panel.dom.ts.

import { emptyStats, type Layout, type StatsSet } from '../core';
import type { AlltagPanel, ShellBridge } from '../page/desktop-bridge';
import { saveErrorText } from '../storage/db';
import { ALLTAG_GEFRAGT_KEY, ALLTAG_UEBEN_KEY, type KeyValueStore } from '../storage/settings';
import type { AlltagStatus, Config, HintMode } from './config';
import { isOffered, panelTexts, STATUS_TEXTS, type PanelTexts } from './panel-texts';
import {
  cleanExcluded,
  errorMessage,
  figuresView,
  statusView,
  type ControlsView,
  type FiguresView,
  type StatusView,
} from './panel-views';
import {
  analyseEvent,
  applyStrokes,
  EverydayTuning,
  focusChars,
  INITIAL_STATE,
  tipFor,
  type AlltagKeyEvent,
  type AnalyzerState,
} from './analysis';

/** The two page keys the panel owns are all it reads and writes of the page's store. */
export type PanelStore = Pick<KeyValueStore, 'getItem' | 'setItem'>;

export interface AlltagStorage {
  loadAlltag(layoutId: string): Promise<StatsSet>;
  saveAlltag(layoutId: string, stats: StatsSet): Promise<void>;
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
