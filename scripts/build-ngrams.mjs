#!/usr/bin/env node
// Counts the German character 4-gram table of the exercise generator from four public-domain
// texts and writes it, together with its description QUELLEN.md, into the trainer core.
//
//   scripts/build-ngrams.mjs [corpus-dir] [output-dir]
//
// corpus-dir defaults to ../shared/corpus relative to the project root, output-dir to
// ui/src/core. The output depends only on the texts: the same texts always give the same bytes.
//
// Word list: the body of each text (without the distributor's header and licence) is split
// into maximal runs of letters (any Unicode letter); every other character (blank, digit, hyphen,
// apostrophe, punctuation) ends a word. Each run is lower-cased and kept only if it has at least
// three characters and consists only of a–z, ä, ö, ü, ß, so a run holding any other letter
// ("café") is dropped whole rather than cut into pieces that are not German words. The list
// holds every such word once (the distinct words of all four texts together): the table then
// describes how German words are built rather than how often "der" and "die" are written.

import { readFileSync, writeFileSync, mkdirSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const NOTE = 'Erzeugt mit scripts/build-ngrams.mjs aus gemeinfreien Texten, siehe QUELLEN.md';
const DATA_FILE = 'ngram-de.json';
const SOURCES_FILE = 'QUELLEN.md';
const START = '^';
const END = '$';

// The older file format has no START/END marker lines; its body lies between the end of the
// licence block and the closing line of the distributor.
const TEXTS = [
  {
    id: 2407,
    file: 'pg2407.txt',
    author: 'Johann Wolfgang von Goethe',
    title: 'Die Leiden des jungen Werther – Band 1',
    died: 1832,
    bodyStart: (line) => line.endsWith('*END*'),
    bodyEnd: (line) => line.startsWith('Ende dieses Projekt Gutenberg Etexes'),
  },
  {
    id: 5323,
    file: 'pg5323.txt',
    author: 'Theodor Fontane',
    title: 'Effi Briest',
    died: 1898,
    bodyStart: (line) => line.startsWith('*** START OF'),
    bodyEnd: (line) => line.startsWith('*** END OF'),
  },
  {
    id: 22367,
    file: 'pg22367.txt',
    author: 'Franz Kafka',
    title: 'Die Verwandlung',
    died: 1924,
    bodyStart: (line) => line.startsWith('*** START OF'),
    bodyEnd: (line) => line.startsWith('*** END OF'),
  },
  {
    id: 6498,
    file: 'pg6498.txt',
    author: 'Friedrich Schiller',
    title: 'Kabale und Liebe',
    died: 1805,
    bodyStart: (line) => line.startsWith('*** START OF'),
    bodyEnd: (line) => line.startsWith('*** END OF'),
  },
];

const LETTER_RUN = /\p{L}+/gu;
const GERMAN_WORD = /^[a-zäöüß]{3,}$/;

function fail(message) {
  process.stderr.write(`build-ngrams: ${message}\n`);
  process.exit(1);
}

/** The text between the header and the footer; a text without either marker is an error. */
function bodyOf(text, source) {
  const lines = text.replace(/\r\n?/g, '\n').split('\n');
  const start = lines.findIndex(source.bodyStart);
  if (start < 0) fail(`${source.file}: Anfang des Texts nicht gefunden`);
  const end = lines.findIndex((line, i) => i > start && source.bodyEnd(line));
  if (end < 0) fail(`${source.file}: Ende des Texts nicht gefunden`);
  return lines.slice(start + 1, end).join('\n');
}

/** The words of a body that count: lower-cased letter runs of German letters, at least three. */
function wordsOf(body) {
  const words = [];
  // NFC keeps a letter written as base letter plus combining mark in one run.
  for (const [run] of body.normalize('NFC').matchAll(LETTER_RUN)) {
    const word = run.toLowerCase();
    if (GERMAN_WORD.test(word)) words.push(word);
  }
  return words;
}

/** context → (character → count), counting every position of every word and its end. */
function countGrams(words) {
  const grams = new Map();
  for (const word of words) {
    let context = START.repeat(3);
    for (const char of [...word, END]) {
      let row = grams.get(context);
      if (row === undefined) {
        row = new Map();
        grams.set(context, row);
      }
      row.set(char, (row.get(char) ?? 0) + 1);
      context = context.slice(1) + char;
    }
  }
  return grams;
}

// Plain code-unit order, the same on every machine (no locale).
const byCodeUnits = (a, b) => (a < b ? -1 : a > b ? 1 : 0);

function countString(row) {
  return [...row]
    .sort((a, b) => b[1] - a[1] || byCodeUnits(a[0], b[0]))
    .map(([char, count]) => `${char}${count}`)
    .join('');
}

function renderData(sources, grams) {
  const contexts = [...grams.keys()].sort(byCodeUnits);
  const lines = [];
  lines.push('{');
  lines.push('  "n": 4,');
  lines.push(`  "note": ${JSON.stringify(NOTE)},`);
  lines.push('  "sources": [');
  sources.forEach((s, i) => {
    const record = { id: s.id, author: s.author, title: s.title, died: s.died, words: s.words };
    lines.push(`    ${JSON.stringify(record)}${i < sources.length - 1 ? ',' : ''}`);
  });
  lines.push('  ],');
  lines.push('  "grams": {');
  contexts.forEach((context, i) => {
    const comma = i < contexts.length - 1 ? ',' : '';
    lines.push(`    ${JSON.stringify(context)}: ${JSON.stringify(countString(grams.get(context)))}${comma}`);
  });
  lines.push('  }');
  lines.push('}');
  return lines.join('\n') + '\n';
}

// Grouped by hand: the output must not depend on which locale data the runtime carries.
const fmt = (n) => String(n).replace(/\B(?=(\d{3})+(?!\d))/g, '.');

function renderSources(sources, wordList, grams) {
  const byStarts = [0, 0, 0, 0];
  let total = 0;
  const perChar = new Map();
  for (const [context, row] of grams) {
    byStarts[[...context].filter((c) => c === START).length] += 1;
    for (const [char, count] of row) {
      total += count;
      perChar.set(char, (perChar.get(char) ?? 0) + count);
    }
  }
  const tokens = sources.reduce((sum, s) => sum + s.words, 0);
  return `# Quellen der N-Gramm-Tabelle

Die Tabelle \`ngram-de.json\` wird von \`scripts/build-ngrams.mjs\` aus vier gemeinfreien Texten gezählt
(Ausgaben von Project Gutenberg, Kopf und Lizenztext entfernt). Die Texte selbst gehören nicht zum
Projekt; das Werkzeug liest sie aus \`../shared/corpus\` (oder dem als erstes Argument genannten Ordner)
und erzeugt diese Datei und die Tabelle neu. Gleiche Texte ergeben byte-gleiche Dateien.

| id | Autor | Titel | gestorben | Wörter |
|---|---|---|---|---|
${sources.map((s) => `| ${s.id} | ${s.author} | ${s.title} | ${s.died} | ${fmt(s.words)} |`).join('\n')}

„Wörter“ ist die Zahl der Wörter eines Texts, die die Regel unten zulässt (mit Wiederholungen).

## Wortliste

- Jeder Text wird in größtmögliche Folgen von Buchstaben zerlegt; jedes andere Zeichen (Leerzeichen,
  Ziffer, Bindestrich, Apostroph, Satzzeichen) beendet ein Wort.
- Jede Folge wird kleingeschrieben. Sie zählt nur, wenn sie mindestens drei Zeichen lang ist und nur
  aus a–z, ä, ö, ü und ß besteht; eine Folge mit einem anderen Buchstaben („café“) fällt ganz weg.
- Die Wortliste enthält jedes so gefundene Wort einmal, über alle vier Texte zusammen. So beschreibt
  die Tabelle, wie deutsche Wörter gebaut sind, und nicht, wie oft „der“ oder „die“ vorkommen.

## Zählung

Für jedes Wort der Liste und jede Stelle vom ersten Zeichen bis zum Wortende wird das Zeichen an
dieser Stelle („$“ am Ende) unter dem Kontext der drei Zeichen davor gezählt; „^“ steht für eine
Stelle vor dem Wortanfang.

## Summen

| Größe | Wert |
|---|---|
| Wörter der Texte (mit Wiederholungen) | ${fmt(tokens)} |
| Wörter der Liste | ${fmt(wordList.length)} |
| Kontexte | ${fmt(grams.size)} |
| Kontexte mit drei „^“ | ${fmt(byStarts[3])} |
| Kontexte mit zwei „^“ | ${fmt(byStarts[2])} |
| Kontexte mit einem „^“ | ${fmt(byStarts[1])} |
| Kontexte ohne „^“ | ${fmt(byStarts[0])} |
| Summe aller Zählungen | ${fmt(total)} |
| Zählungen von „e“ | ${fmt(perChar.get('e') ?? 0)} |
| Zählungen von „$“ (Wortenden) | ${fmt(perChar.get(END) ?? 0)} |

## Alte Rechtschreibung

Die Texte folgen der Rechtschreibung ihrer Zeit: „daß“, „muß“, „gewiß“, „bißchen“ (ß nach kurzem
Vokal), „Thür“, „thun“, „Theil“, „Noth“ (th), „giebt“, „seyn“, „Brod“. Die Tabelle zählt sie mit; ihr
Einfluss auf die Pseudowörter ist gering, weil jedes Wort nur einmal zählt.

Die Übungssätze der Lektion „Texte“ (\`saetze.json\`, erzeugt von \`scripts/build-sentences.mjs\` aus
denselben vier Texten und für Englisch aus \`en/pg11.txt\`, Lewis Carroll, „Alice's Adventures in
Wonderland“) lassen jeden deutschen Satz weg, der ein solches Wort enthält. Das Werkzeug erkennt die
alte Schreibung an einer festen Liste von Wortteilen und Wörtern; seltene alte Formen, die nicht darin
stehen, können übrig bleiben. Die Sätze sind 40 bis 200 Zeichen lang und bestehen nur aus Zeichen,
die die Tastatur der Sprache ohne Tottasten tippt; Sätze mit « » oder „ “ fallen deshalb weg.
`;
}

function main() {
  const root = resolve(dirname(fileURLToPath(import.meta.url)), '..');
  const corpusDir = resolve(process.argv[2] ?? join(root, '..', 'shared', 'corpus'));
  const outDir = resolve(process.argv[3] ?? join(root, 'ui', 'src', 'core'));

  const distinct = new Set();
  const sources = TEXTS.map((source) => {
    let text;
    try {
      text = readFileSync(join(corpusDir, source.file), 'utf8');
    } catch (err) {
      fail(`${join(corpusDir, source.file)}: ${err.message}`);
    }
    const words = wordsOf(bodyOf(text, source));
    for (const word of words) distinct.add(word);
    return { ...source, words: words.length };
  });
  const wordList = [...distinct].sort(byCodeUnits);
  const grams = countGrams(wordList);

  mkdirSync(outDir, { recursive: true });
  writeFileSync(join(outDir, DATA_FILE), renderData(sources, grams));
  writeFileSync(join(outDir, SOURCES_FILE), renderSources(sources, wordList, grams));
}

main();
