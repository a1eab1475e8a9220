// The everyday panel's texts: the consent card, the settings, the status line and its buttons,
// with the platforms on which the mode is offered at all.
import type { HintMode } from './config';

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
  listHelpBefore: 'Ein Programm pro Zeile: Programmname, Fensterklasse oder Anwendungsname (z. B. ',
  listHelpExample: 'keepassxc',
  listHelpAfter:
    '). So lassen sich auch Programme ausschließen, die in Java, Python oder Electron laufen. Passwortfelder sind immer ausgenommen.',
  browserFields:
    'Im Browser erkennt der Trainer nur Felder, die als Passwort gekennzeichnet sind. TAN-, 2FA- oder PIN-Felder ohne diese Markierung können kurz mitgezählt werden. Pausiere dann mit Strg+Alt+P oder setze das Programm auf die Ausschlussliste. Damit Programme ihre Eingabefelder melden, schaltet der Trainer die Barrierefreiheit der Sitzung ein, solange er erfasst, falls sie aus war, und danach wieder aus.',
};

/** Platforms on which the service can capture, and so the panel offers the mode. */
const OFFERED_PLATFORMS: readonly string[] = ['windows', 'linux'];

export function isOffered(platform: string): boolean {
  return OFFERED_PLATFORMS.includes(platform);
}

export function panelTexts(platform: string): PanelTexts {
  return platform === 'windows' ? COMMON_TEXTS : { ...COMMON_TEXTS, ...ELSEWHERE_TEXTS };
}

/**
 * On Wayland only the desktop's input method sees the keys of other programs, so the user has to
 * choose Tastora's input source (GNOME) or run Fcitx 5 (KDE Plasma, sway); until one is connected
 * the status line says how.
 */
export const WAYLAND_TEXTS = Object.freeze({
  connected:
    'Aktiv über die Eingabequelle „Deutsch (Tastora)“. Programme, die die Eingabemethode umgehen (etwa Chromium oder Electron-Programme ohne Wayland-Eingabe), sieht der Trainer nicht.',
  connectedFcitx:
    'Aktiv über Fcitx 5. Programme, die die Eingabemethode umgehen (etwa Chromium oder Electron-Programme ohne Wayland-Eingabe), sieht der Trainer nicht.',
  notConnected:
    'Wartet auf die Eingabemethode: In GNOME unter Einstellungen → Tastatur → Eingabequellen „Deutsch (Tastora)“ hinzufügen und wählen. In KDE Plasma unter Systemeinstellungen → Virtuelle Tastatur „Fcitx 5“ wählen. In sway fcitx5 starten (etwa mit „exec fcitx5 -d“ in der Konfiguration).',
});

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
