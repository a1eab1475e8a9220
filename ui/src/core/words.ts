// Word lists of the practice languages. Real words are drawn by index, so the order and the
// duplicates ("ask" and "a" twice in English) are part of the exercises a seed produces.

const GERMAN =
  'das die der und ist ein eine sie es an in auf aus als also alle dass ja jahr fall fass las lass kalk hals halle saal saft acht da dann denn den dem des dich dir du er essen esel fahrt fest feld fein finden fisch frei frage gast geld gern glas gut hand haus heute hier hilfe holz im immer jetzt kind klar kann kalt laden land lang lassen leben licht links los mal man mehr mit morgen nach nacht name nein neu nicht noch nun oder oft ohne rad rat recht rede reise rot ruhe sagen satz schnell sehr sein selten sind so sonne stadt still tag tal tasse teil tier tisch tun uhr um uns unter vater viel vom von vor wald wand warm was wasser weg wenig wer wie wind wir wo wort zeit ziel zug zum zur';

const ENGLISH =
  'the and is a as all ask add ad dad fall flash glad half hall lad lads sad salad shall has had gas jak flask ask lass a an are at be but by can day do each end even far fast few find for from get give go good great hand have he her here high home if in it just keep kind know last left life like line little long look make man many more most name new next night no not now of off old on one only open or other out over part people place point right road same say see she side small so some still such take than that them then there they thing think this time to too two up us use very want water way we well what when where which while who will with word work world year you your';

export const WORDS_DE: readonly string[] = Object.freeze(GERMAN.split(' '));
export const WORDS_EN: readonly string[] = Object.freeze(ENGLISH.split(' '));
const NO_WORDS: readonly string[] = Object.freeze([]);

/** The word list of a practice language; languages without a list get an empty one. */
export function wordListFor(language: string): readonly string[] {
  if (language === 'de') return WORDS_DE;
  if (language === 'en') return WORDS_EN;
  return NO_WORDS;
}
