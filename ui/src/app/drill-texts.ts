// The texts of the card "Üben nach Wahl" and of the line over a text practised beside the plan. They
// stand apart from the drills' logic: the page draws the card in its first frame, the logic follows.
export const DRILL_TEXTS = Object.freeze({
  confusionsTitle: 'Verwechslungen',
  slowTitle: 'Langsame Paare',
  keysTitle: 'Tasten wählen',
  ownTitle: 'Eigener Text',
  practise: 'Üben',
  fewConfusions:
    'Noch zu wenige Fehler für eine Auswertung: nach ein paar Läufen stehen hier die Zeichen, die du verwechselst.',
  fewPairs: 'Noch zu wenige Anschläge je Paar: nach ein paar Läufen stehen hier die Paare, die dich bremsen.',
  backToPlan: 'Zurück zum Lernplan',
  trainer: 'Trainer',
  alltag: 'Alltag',
  noKeys: 'Wähle mindestens eine Taste.',
  ownTooLarge: 'Die Datei ist größer als 1 MB. Bitte einen kürzeren Text wählen.',
  ownNotText: 'Die Datei ist keine reine Textdatei in UTF-8. Bitte als „Nur Text“ (UTF-8) speichern und erneut öffnen.',
  ownEmpty: 'Der Text enthält nichts, was sich auf diesem Layout tippen lässt.',
  ownRemoved: 'Eigener Text entfernt.',
  ownDone: 'Text zu Ende geübt – es geht wieder beim ersten Abschnitt los.',
});
