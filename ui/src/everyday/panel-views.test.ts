import { describe, expect, it } from 'vitest';
import { emptyStats, type StatsSet } from '../core';
import type { Config } from './config';
import { DEFAULT_CONFIG, stat } from './fakes';
import { STATUS_TEXTS } from './panel-texts';
import { cleanExcluded, figuresView, groupDigits, statusView } from './panel-views';

describe('status line', () => {
  const config = (fields: Partial<Config>): Config => ({ ...DEFAULT_CONFIG, ...fields });
  const status = (lastApp: string) => ({ platform: 'windows', consent: true, paused: false, lastApp });
  it.each([
    {
      name: 'not offered',
      offered: false,
      c: config({ consent: true }),
      lastApp: 'x',
      line: 'Der Alltagsmodus ist auf diesem System nicht verfügbar.',
    },
    {
      name: 'no consent',
      offered: true,
      c: config({ paused: true }),
      lastApp: 'x',
      line: 'Aus: Ohne deine Einwilligung wird nichts erfasst.',
    },
    {
      name: 'paused',
      offered: true,
      c: config({ consent: true, paused: true }),
      lastApp: 'x',
      line: 'Pausiert. Fortsetzen hier oder mit Strg+Alt+P.',
    },
    {
      name: 'active with a program',
      offered: true,
      c: config({ consent: true }),
      lastApp: 'soffice.bin',
      line: 'Aktiv: übt in anderen Programmen mit. Zuletzt in soffice.bin.',
    },
    {
      name: 'active without a program',
      offered: true,
      c: config({ consent: true }),
      lastApp: '',
      line: 'Aktiv: übt in anderen Programmen mit.',
    },
  ])('$name', ({ offered, c, lastApp, line }) => {
    expect(statusView(offered, c, status(lastApp)).line).toBe(line);
  });
});

describe('status line on the Wayland route', () => {
  const config = (fields: Partial<Config> = {}): Config => ({ ...DEFAULT_CONFIG, ...fields });

  it.each([
    {
      route: 'wayland',
      lastApp: '',
      line: /^Wartet auf die Eingabemethode: In GNOME unter Einstellungen → Tastatur → Eingabequellen „Deutsch \(Tastora\)“ hinzufügen und wählen\. In KDE Plasma unter Systemeinstellungen → Virtuelle Tastatur „Fcitx 5“ wählen\. In sway fcitx5 starten/,
    },
    {
      route: 'ibus',
      lastApp: 'gedit',
      line: /^Aktiv über die Eingabequelle „Deutsch \(Tastora\)“\. .* Zuletzt in gedit\.$/,
    },
    {
      route: 'fcitx5',
      lastApp: 'kate',
      line: /^Aktiv über Fcitx 5\. .* Zuletzt in kate\.$/,
    },
  ])('route "$route" says so in the status line', ({ route, lastApp, line }) => {
    const status = { platform: 'linux', consent: true, paused: false, lastApp, route };
    expect(statusView(true, config({ consent: true }), status).line).toMatch(line);
    // Paused or without consent, the route changes nothing.
    expect(statusView(true, config({ consent: true, paused: true }), status).line).toBe(STATUS_TEXTS.paused);
    expect(statusView(true, config(), status).line).toBe(STATUS_TEXTS.off);
  });
});

describe('cleanExcluded', () => {
  it.each([
    {
      name: 'trims, drops empty lines and exact repeats, keeps case',
      text: 'keepass.exe\n\n  KeePass.exe  \nkeepass.exe',
      expected: ['keepass.exe', 'KeePass.exe'],
    },
    { name: 'Windows line ends and tabs', text: 'a.exe\r\n\tb.exe\r\n', expected: ['a.exe', 'b.exe'] },
    { name: 'blanks inside a name stay', text: 'proton pass.exe', expected: ['proton pass.exe'] },
    { name: 'nothing but white space', text: ' \n \n', expected: [] },
  ])('$name', ({ text, expected }) => {
    expect(cleanExcluded(text)).toEqual(expected);
  });
});

describe('figuresView', () => {
  it('empty statistics', () => {
    expect(figuresView(emptyStats())).toEqual({
      anschlaege: '0',
      tempo: '–',
      genau: '–',
      tasten: 'noch zu wenig Daten',
      paare: 'noch zu wenig Daten',
    });
  });

  it('grouped count, rounded tempo and share, blanks made visible', () => {
    const stats: StatsSet = {
      keys: { e: stat(12000, 145, 240), ' ': stat(193, 7, 100), a: stat(0, 0) },
      bigrams: { 'e ': stat(5, 5), ' e': stat(10, 0) },
      fingers: {},
    };
    expect(figuresView(stats)).toEqual({
      anschlaege: '12.345',
      // (12000·240 + 193·100) / 12193 ≈ 237.78 ms → 50.47 WPM
      tempo: '50 WPM',
      genau: '99 %',
      tasten: '␣ · e',
      paare: 'e␣ · ␣e',
    });
  });

  it('rounds a share of exactly one half upwards', () => {
    expect(figuresView({ keys: { e: stat(193, 7) }, bigrams: {}, fingers: {} }).genau).toBe('97 %');
  });

  it.each([
    [0, '0'],
    [999, '999'],
    [1000, '1.000'],
    [1234567, '1.234.567'],
  ])('groupDigits(%i) = %s', (n, text) => {
    expect(groupDigits(n)).toBe(text);
  });
});
