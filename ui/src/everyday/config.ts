// The everyday mode's configuration and status as the service holds them and sends them to the page.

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
   * connected, "fcitx5" while the Tastora addon of Fcitx 5 is, "wayland" while neither is. Absent
   * where there is a single way (Windows, X11).
   */
  route?: string;
  /** Where the capture cannot run in this session, its own German reason (older services send none). */
  reason?: string;
}
