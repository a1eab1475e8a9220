#!/usr/bin/env node
// Cuts the practice sentences of the "Texte" lesson out of public-domain texts and writes them
// into the trainer core as ui/src/core/saetze.json.
//
//   scripts/build-sentences.mjs [corpus-dir] [output-dir]
//
// corpus-dir defaults to ../shared/corpus relative to the project root, output-dir to
// ui/src/core. The output depends only on the texts: the same texts always give the same bytes.
//
// Rule: the body of each text is split into paragraphs at blank lines; a paragraph's lines are
// joined with single blanks and cut into sentences after ".", "!" or "?" (and a closing quote or
// bracket right after it) followed by a blank. A sentence is kept when it is 40 to 200 characters
// long, starts with a capital letter, ends with ".", "!" or "?", holds quotes and brackets in
// pairs, holds no dash written as "--" nor a note of the distributor, and consists only of
// characters the language's own keyboard types. German sentences
// with a mark of the old spelling ("daß", "Thür", "giebt" …) are dropped, so that the learner
// practises today's spelling. Of what is left, an evenly spread selection of at most
// SENTENCES_PER_LANGUAGE sentences is kept in the order of the texts: enough for weeks of
// practice, small enough for the page's script.

import { readFileSync, writeFileSync, mkdirSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const NOTE = 'Erzeugt mit scripts/build-sentences.mjs aus gemeinfreien Texten, siehe QUELLEN.md';
const DATA_FILE = 'saetze.json';
const SENTENCES_PER_LANGUAGE = 300;
const MIN_LENGTH = 40;
const MAX_LENGTH = 200;

const markers = {
  startOf: (line) => line.startsWith('*** START OF'),
  endOf: (line) => line.startsWith('*** END OF'),
};

const LANGUAGES = [
  {
    language: 'de',
    // What the German keyboard types without dead keys: letters, digits and the symbols of its keys.
    characters: 'abcdefghijklmnopqrstuvwxyzäöüßABCDEFGHIJKLMNOPQRSTUVWXYZÄÖÜ0123456789 ,.-;:!?"\'()@€&/%$§=+*#<>',
    texts: [
      {
        id: 2407,
        file: 'pg2407.txt',
        bodyStart: (line) => line.endsWith('*END*'),
        bodyEnd: (line) => line.startsWith('Ende dieses Projekt Gutenberg Etexes'),
      },
      { id: 5323, file: 'pg5323.txt', bodyStart: markers.startOf, bodyEnd: markers.endOf },
      { id: 22367, file: 'pg22367.txt', bodyStart: markers.startOf, bodyEnd: markers.endOf },
      { id: 6498, file: 'pg6498.txt', bodyStart: markers.startOf, bodyEnd: markers.endOf },
    ],
  },
  {
    language: 'en',
    characters: 'abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 ,.-;:!?"\'()@#$%&*/+=[]',
    // This copy holds the book's text only: the whole file is the body.
    texts: [{ id: 11, file: 'en/pg11.txt', bodyStart: null, bodyEnd: null }],
  },
];

// Words that only the old spelling writes so; matched against whole lower-case words.
// "ß" after a short vowel is the commonest mark; no word of today's spelling holds these stems.
const OLD_SPELLING_STEMS =
  /daß|muß|müß|wuß|wüß|läß|laß|faß|biß|riß|miß|ißt|eßt|gewiß|schluß|fluß|kuß|haß|naß|schloß|genoß|goß|küß|paßt|giß|rußl|proceß|athem|thorheit|räth/u;
const OLD_SPELLING_WORDS =
  /^(thun|thut|thät\p{L}*|thür\p{L}*|thrän\p{L}*|theil\p{L}*|\p{L}*noth|\p{L}*muth\p{L}*|rath|werth\p{L}*|brod|seyn|giebt|hülfe)$/u;
// Dashes written as two hyphens, and the distributor's notes inside the older text's body.
const NOT_PROSE = /--|@|gutenberg|etext/i;

const SENTENCE_END = /(?<=[.!?]["')]?) +/;
const CAPITAL_START = /^["'(]?\p{Lu}/u;
const PROPER_END = /[.!?]["')]?$/;

function fail(message) {
  process.stderr.write(`build-sentences: ${message}\n`);
  process.exit(1);
}

function bodyOf(text, source) {
  const lines = text.replace(/\r\n?/g, '\n').split('\n');
  if (source.bodyStart === null) return lines.join('\n');
  const start = lines.findIndex(source.bodyStart);
  if (start < 0) fail(`${source.file}: Anfang des Texts nicht gefunden`);
  const end = lines.findIndex((line, i) => i > start && source.bodyEnd(line));
  if (end < 0) fail(`${source.file}: Ende des Texts nicht gefunden`);
  return lines.slice(start + 1, end).join('\n');
}

function sentencesOf(body) {
  const sentences = [];
  for (const paragraph of body.normalize('NFC').split(/\n\s*\n/)) {
    const joined = paragraph.replace(/\s+/g, ' ').trim();
    if (joined !== '') sentences.push(...joined.split(SENTENCE_END));
  }
  return sentences;
}

const count = (text, char) => text.split(char).length - 1;

/** Double quotes and brackets in pairs; single quotes too, where they are not an apostrophe. */
function balanced(sentence) {
  if (count(sentence, '"') % 2 !== 0 || count(sentence, '(') !== count(sentence, ')')) return false;
  const quotes = sentence.match(/(?<!\p{L})'|'(?!\p{L})/gu) ?? [];
  return quotes.length % 2 === 0;
}

function hasOldSpelling(sentence) {
  return (sentence.match(/\p{L}+/gu) ?? []).some((word) => {
    const lower = word.toLowerCase();
    return OLD_SPELLING_STEMS.test(lower) || OLD_SPELLING_WORDS.test(lower);
  });
}

/** Why a sentence is not kept, or null when it is. */
function rejection(sentence, allowed, language) {
  if (sentence.length < MIN_LENGTH || sentence.length > MAX_LENGTH) return 'length';
  for (const char of sentence) if (!allowed.has(char)) return 'characters';
  if (!CAPITAL_START.test(sentence) || !PROPER_END.test(sentence) || !balanced(sentence)) return 'shape';
  if (NOT_PROSE.test(sentence)) return 'shape';
  if (language === 'de' && hasOldSpelling(sentence)) return 'oldSpelling';
  return null;
}

/** At most n entries, spread evenly over the list, in list order. */
function spread(list, n) {
  if (list.length <= n) return list;
  return Array.from({ length: n }, (_, i) => list[Math.floor((i * list.length) / n)]);
}

function buildLanguage(corpusDir, spec) {
  const allowed = new Set(spec.characters);
  const counts = { candidates: 0, length: 0, characters: 0, shape: 0, oldSpelling: 0 };
  const seen = new Set();
  const kept = [];
  for (const source of spec.texts) {
    let text;
    try {
      text = readFileSync(join(corpusDir, source.file), 'utf8');
    } catch (err) {
      fail(`${join(corpusDir, source.file)}: ${err.message}`);
    }
    for (const sentence of sentencesOf(bodyOf(text, source))) {
      counts.candidates += 1;
      const reason = rejection(sentence, allowed, spec.language);
      if (reason !== null) counts[reason] += 1;
      else if (!seen.has(sentence)) {
        seen.add(sentence);
        kept.push(sentence);
      }
    }
  }
  const sentences = spread(kept, SENTENCES_PER_LANGUAGE);
  return { sources: spec.texts.map((t) => t.id), ...counts, fitting: kept.length, sentences };
}

function render(languages) {
  const lines = ['{', `  "note": ${JSON.stringify(NOTE)},`];
  languages.forEach(({ language, data }, i) => {
    const { sentences, ...figures } = data;
    lines.push(`  ${JSON.stringify(language)}: {`);
    for (const [key, value] of Object.entries(figures))
      lines.push(`    ${JSON.stringify(key)}: ${JSON.stringify(value)},`);
    lines.push('    "sentences": [');
    sentences.forEach((s, j) => lines.push(`      ${JSON.stringify(s)}${j < sentences.length - 1 ? ',' : ''}`));
    lines.push('    ]');
    lines.push(`  }${i < languages.length - 1 ? ',' : ''}`);
  });
  lines.push('}');
  return lines.join('\n') + '\n';
}

function main() {
  const root = resolve(dirname(fileURLToPath(import.meta.url)), '..');
  const corpusDir = resolve(process.argv[2] ?? join(root, '..', 'shared', 'corpus'));
  const outDir = resolve(process.argv[3] ?? join(root, 'ui', 'src', 'core'));
  const languages = LANGUAGES.map((spec) => ({ language: spec.language, data: buildLanguage(corpusDir, spec) }));
  mkdirSync(outDir, { recursive: true });
  writeFileSync(join(outDir, DATA_FILE), render(languages));
}

main();
