// Builds the pages into ui/dist: one script and one style sheet per page, the static pages, the logo,
// and the fonts with their licences. The trainer's script is split: `app.js` holds what its first
// frame needs, the rest comes in `chunks/` when the page asks for it.
// Usage: node ui/build.mjs
import { build } from 'esbuild';
import { copyFile, mkdir, readFile, readdir, rm, writeFile } from 'node:fs/promises';
import { dirname, join, relative } from 'node:path';
import { fileURLToPath } from 'node:url';

const ui = dirname(fileURLToPath(import.meta.url));
const root = join(ui, '..');
const dist = join(ui, 'dist');

// The desktop program embeds Chromium 102; newer syntax must be lowered for it.
const TARGET = 'chrome102';

const CSP =
  "default-src 'self'; img-src 'self' data:; style-src 'self' 'unsafe-inline'; font-src 'self'; connect-src 'none'; form-action 'none'";

const PAGES = ['index.html', 'overlay.html', 'impressum.html', 'datenschutz.html'];
const STATIC = ['logo.svg'];

// Latin and Latin Extended cover German and English; the other subsets would only add weight.
// OpenDyslexic comes in two fixed weights and Latin only (which holds ä, ö, ü and ß).
const FONTS = [
  { scope: '@fontsource-variable', pkg: 'inter', family: 'Inter', files: variable('inter') },
  { scope: '@fontsource-variable', pkg: 'space-grotesk', family: 'SpaceGrotesk', files: variable('space-grotesk') },
  { scope: '@fontsource-variable', pkg: 'jetbrains-mono', family: 'JetBrainsMono', files: variable('jetbrains-mono') },
  {
    scope: '@fontsource-variable',
    pkg: 'atkinson-hyperlegible-mono',
    family: 'AtkinsonHyperlegibleMono',
    files: variable('atkinson-hyperlegible-mono'),
  },
  {
    scope: '@fontsource',
    pkg: 'opendyslexic',
    family: 'OpenDyslexic',
    files: ['opendyslexic-latin-400-normal.woff2', 'opendyslexic-latin-700-normal.woff2'],
  },
];

function variable(pkg) {
  return ['latin', 'latin-ext'].map((subset) => `${pkg}-${subset}-wght-normal.woff2`);
}

/** What every page script is built with. */
const SCRIPT_OPTIONS = {
  bundle: true,
  platform: 'browser',
  target: TARGET,
  minify: true,
  sourcemap: true,
  legalComments: 'none',
  logLevel: 'warning',
};

async function bundleScript(entry, outfile) {
  await build({ ...SCRIPT_OPTIONS, entryPoints: [entry], outfile, format: 'iife' });
}

/** The trainer's script as ES modules, split where the page loads a part later. */
async function bundleSplitScript(entry, name) {
  const result = await build({
    entryPoints: { [name]: entry },
    outdir: dist,
    entryNames: '[name]',
    chunkNames: 'chunks/[name]-[hash]',
    ...SCRIPT_OPTIONS,
    splitting: true,
    format: 'esm',
    metafile: true,
  });
  checkStartScript(result.metafile, `${name}.js`);
}

// What the first frame does not need; none of it may end up in the start script.
const LATER_ONLY = [
  'ui/src/core/ngram-de.json',
  'ui/src/core/saetze.json',
  'node_modules/uplot/',
  'ui/src/app/progress-views.dom.ts',
  'ui/src/app/data.dom.ts',
  'ui/src/everyday/panel.dom.ts',
];

/** Fails when the start script, with the chunks it imports statically, holds a module of `LATER_ONLY`. */
function checkStartScript(metafile, file) {
  const outputs = metafile.outputs;
  const start = Object.keys(outputs).find((path) => path.endsWith(`/dist/${file}`));
  if (!start) throw new Error(`${file} was not built`);
  const loaded = new Set([start]);
  for (const path of loaded) {
    for (const imported of outputs[path].imports) {
      if (imported.kind === 'import-statement') loaded.add(imported.path);
    }
  }
  for (const path of loaded) {
    for (const input of Object.keys(outputs[path].inputs)) {
      const later = LATER_ONLY.find((prefix) => input.startsWith(prefix));
      if (later) throw new Error(`${file} loads ${input} at once, which the first frame does not need`);
    }
  }
}

async function minifyStyles(entry, outfile) {
  // Imports are inlined; the font URLs stay relative to the built style sheet, next to which the fonts are copied.
  await build({
    entryPoints: [entry],
    outfile,
    bundle: true,
    external: ['fonts/*'],
    target: TARGET,
    minify: true,
    logLevel: 'warning',
  });
}

/**
 * The engine (Chromium 102) has no CSS nesting and esbuild would quietly flatten a nested rule into
 * a descendant selector that matches nothing: in our own style sheets a rule inside a rule is a
 * missing "}", and the build stops on it.
 */
function checkNoNesting(name, css) {
  const text = css.replace(/\/\*[\s\S]*?\*\//g, '').replace(/"(?:[^"\\]|\\.)*"|'(?:[^'\\]|\\.)*'/g, '""');
  const open = [];
  let start = 0;
  for (let i = 0; i < text.length; i++) {
    const c = text[i];
    if (c === '{') {
      const prelude = text.slice(start, i).trim();
      if (open.at(-1) === 'rule') {
        throw new Error(`${name}: die Regel „${prelude}“ steht in einer anderen Regel (fehlt dort eine „}“?)`);
      }
      open.push(prelude.startsWith('@') ? 'at-rule' : 'rule');
      start = i + 1;
    } else if (c === '}' || c === ';') {
      if (c === '}') open.pop();
      start = i + 1;
    }
  }
}

async function checkOwnStyles() {
  const sheets = [join(ui, 'legal.css')];
  for (const entry of await readdir(join(ui, 'src'), { recursive: true })) {
    if (entry.endsWith('.css')) sheets.push(join(ui, 'src', entry));
  }
  for (const sheet of sheets) checkNoNesting(relative(ui, sheet), await readFile(sheet, 'utf8'));
}

/** The page runs without response headers, so its policy must be the first element of its head. */
function checkPage(name, html) {
  const head = /<head>\s*(<[^>]+>)/i.exec(html);
  const first = head?.[1] ?? '';
  if (!/^<meta http-equiv="Content-Security-Policy"/i.test(first) || !first.includes(`content="${CSP}"`)) {
    throw new Error(`${name}: the first element of <head> must be the Content-Security-Policy meta tag`);
  }
  for (const tag of html.matchAll(/<script\b([^>]*)>([\s\S]*?)<\/script>/gi)) {
    if (!/\bsrc=/.test(tag[1]) || tag[2].trim() !== '') {
      throw new Error(`${name}: inline scripts are blocked by the page's policy`);
    }
  }
}

async function copyPage(name) {
  const html = await readFile(join(ui, name), 'utf8');
  checkPage(name, html);
  await writeFile(join(dist, name), html);
}

async function copyFonts() {
  const out = join(dist, 'fonts');
  await mkdir(out, { recursive: true });
  for (const { scope, pkg, family, files } of FONTS) {
    const dir = join(root, 'node_modules', scope, pkg);
    const present = new Set(await readdir(join(dir, 'files')));
    for (const file of files) {
      if (!present.has(file)) throw new Error(`font file missing: ${join(dir, 'files', file)}`);
      await copyFile(join(dir, 'files', file), join(out, file));
    }
    await copyFile(join(dir, 'LICENSE'), join(out, `OFL-${family}.txt`));
  }
}

async function main() {
  await rm(dist, { recursive: true, force: true });
  await mkdir(dist, { recursive: true });

  await bundleSplitScript(join(ui, 'src/app/boot.dom.ts'), 'app');
  await checkOwnStyles();
  await minifyStyles(join(ui, 'src/app/styles.css'), join(dist, 'app.css'));
  await bundleScript(join(ui, 'src/overlay/main.ts'), join(dist, 'overlay.js'));
  await minifyStyles(join(ui, 'src/overlay/styles.css'), join(dist, 'overlay.css'));
  await minifyStyles(join(ui, 'legal.css'), join(dist, 'legal.css'));
  for (const page of PAGES) await copyPage(page);
  for (const file of STATIC) await copyFile(join(ui, file), join(dist, file));
  await copyFonts();
}

main().then(
  () => console.log(`Seiten gebaut: ${dist}`),
  (error) => {
    console.error(`Build fehlgeschlagen: ${error instanceof Error ? error.message : error}`);
    process.exit(1);
  },
);
