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
}
