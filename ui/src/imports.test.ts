// How the page's modules may depend on each other: the folders are floors, each importing only from
// its own and the ones below it (app → everyday → storage → page → core), so a change low down
// never has to follow one higher up. The core stands alone and without cycles, and the rest of the
// page reaches it through its index, or through the smaller index of what the first frame needs,
// so the core's inner files can move freely.
import { readdirSync, readFileSync } from 'node:fs';
import { dirname, join, relative, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';

const src = dirname(fileURLToPath(import.meta.url));
const core = join(src, 'core');

function sourceFiles(dir: string, withTests = false): string[] {
  return readdirSync(dir, { withFileTypes: true }).flatMap((entry) => {
    const path = join(dir, entry.name);
    if (entry.isDirectory()) return sourceFiles(path, withTests);
    return entry.name.endsWith('.ts') && (withTests || !entry.name.endsWith('.test.ts')) ? [path] : [];
  });
}

// `import … from`, `export … from` and side-effect imports; type-only imports count as well.
const SPECIFIER = /^\s*(?:import|export)\b[^'"]*?(?:\bfrom\s*)?['"]([^'"]+)['"]/gm;
// The same for the imports that load code: no `import type`, and within one statement, so that a
// declaration after an `export` never reaches the quotes of a later line.
const LOADING = /^\s*(?:import|export)(?!\s+type\b)\b[^'";]*?(?:\bfrom\s*)?['"]([^'"]+)['"]/gm;

/**
 * The relative imports of a file, resolved to files (`./x` → `./x.ts`, `./dir` → `./dir/index.ts`);
 * with `loaded`, only those that load code (no `import type`).
 */
function importsOf(file: string, loaded = false): string[] {
  const text = readFileSync(file, 'utf8');
  const found: string[] = [];
  for (const match of text.matchAll(loaded ? LOADING : SPECIFIER)) {
    const spec = match[1];
    if (!spec.startsWith('.')) continue;
    const target = resolve(dirname(file), spec);
    if (target.endsWith('.json')) found.push(target);
    else if (sourceFiles(dirname(target)).includes(`${target}.ts`)) found.push(`${target}.ts`);
    else found.push(join(target, 'index.ts'));
  }
  return found;
}

const name = (file: string) => relative(src, file);

/** The folders of the page, each with the folders its files may import from. */
const FLOORS: Record<string, readonly string[]> = {
  core: ['core'],
  page: ['page', 'core'],
  storage: ['storage', 'page', 'core'],
  everyday: ['everyday', 'storage', 'page', 'core'],
  app: ['app', 'everyday', 'storage', 'page', 'core'],
  // The hint window's page is a bundle of its own beside the trainer.
  overlay: ['overlay', 'page', 'core'],
};

/**
 * Imports that reach a folder of the page their file's folder may not use, as "from → to"; a file
 * outside every floor is reported too, so a new folder has to be given its place. Files outside
 * `src` (test helpers) are no floor of the page and may be imported by its tests.
 */
function floorBreaches(files: readonly string[], edges: (file: string) => readonly string[] = importsOf): string[] {
  const folderOf = (file: string) => name(file).split('/')[0];
  return files.flatMap((file) => {
    const allowed = FLOORS[folderOf(file)];
    if (!allowed) return [`${name(file)}: in no floor`];
    return edges(file)
      .filter((target) => !relative(src, target).startsWith('..') && !allowed.includes(folderOf(target)))
      .map((target) => `${name(file)} → ${name(target)}`);
  });
}

/** Cycles among the files, each as the files along it (at least one for every cyclic group). */
function cycles(files: readonly string[], edges: (file: string) => readonly string[] = importsOf): string[][] {
  const found: string[][] = [];
  const state = new Map<string, 'open' | 'done'>();
  const path: string[] = [];
  const visit = (file: string) => {
    state.set(file, 'open');
    path.push(file);
    for (const next of edges(file)) {
      if (!files.includes(next)) continue;
      if (state.get(next) === 'open') found.push([...path.slice(path.indexOf(next)), next]);
      else if (!state.has(next)) visit(next);
    }
    path.pop();
    state.set(file, 'done');
  };
  for (const file of files) if (!state.has(file)) visit(file);
  return found;
}

describe('module imports', () => {
  const coreFiles = sourceFiles(core);

  it('keep the core free of cycles', () => {
    expect(cycles(coreFiles).map((cycle) => cycle.map(name).join(' → '))).toEqual([]);
  });

  it('keep the core to itself', () => {
    const outside = coreFiles.flatMap((file) =>
      importsOf(file)
        .filter((target) => !target.startsWith(core + '/'))
        .map((target) => `${name(file)} → ${name(target)}`),
    );
    expect(outside).toEqual([]);
  });

  it('reach the core through its indexes only', () => {
    const others = sourceFiles(src).filter((file) => !file.startsWith(core + '/'));
    const indexes = [join(core, 'index.ts'), join(core, 'start.ts')];
    const inner = others.flatMap((file) =>
      importsOf(file)
        .filter((target) => target.startsWith(core + '/') && !indexes.includes(target))
        .map((target) => `${name(file)} → ${name(target)}`),
    );
    expect(inner).toEqual([]);
  });

  it('keep the full core index out of what the first frame loads', () => {
    // The index brings the text model and the sentences, the page's largest part; the build checks
    // the bundle too, this names the import that does it.
    const pageFiles = sourceFiles(src);
    const reached = new Map<string, string>([[join(src, 'app/boot.dom.ts'), '']]);
    for (const [file] of reached) {
      // The pattern also takes a quoted selector or string after an `export` line; such a
      // "file" does not exist.
      if (!pageFiles.includes(file)) continue;
      for (const next of importsOf(file, true)) if (!reached.has(next)) reached.set(next, file);
    }
    const index = join(core, 'index.ts');
    expect(reached.has(join(src, 'app/main.dom.ts'))).toBe(true);
    expect(reached.has(index) ? `${name(reached.get(index)!)} → core/index.ts` : null).toBeNull();
  });

  it('keep every folder to its own floor and the ones below, tests included', () => {
    const files = sourceFiles(src, true).filter((file) => dirname(file) !== src);
    expect(floorBreaches(files)).toEqual([]);
  });

  it('see the imports, breaches and cycles they look for', () => {
    // A check that reads no imports would pass on anything.
    expect(importsOf(join(core, 'generator.ts')).map(name)).toContain('core/ngram.ts');
    // The old shape: the generator and the text model imported each other.
    const graph: Record<string, string[]> = { generator: ['lessons', 'ngram'], ngram: ['generator'], lessons: [] };
    expect(cycles(Object.keys(graph), (file) => graph[file])).toEqual([['generator', 'ngram', 'generator']]);
    // The old shape: the everyday panel took the desktop bridge and the figure format from the trainer.
    const at = (path: string) => join(src, path);
    const old: Record<string, string[]> = {
      [at('everyday/panel.ts')]: [at('app/panel.ts'), at('storage/db.ts'), at('core/index.ts')],
      [at('storage/db.ts')]: [at('core/index.ts'), at('everyday/analysis.ts')],
      [at('core/stats.ts')]: [at('page/format.ts')],
      [at('app/main.dom.ts')]: [at('everyday/panel.ts'), at('../e2e/history.ts')],
      [at('extra/new.ts')]: [],
    };
    expect(floorBreaches(Object.keys(old), (file) => old[file])).toEqual([
      'everyday/panel.ts → app/panel.ts',
      'storage/db.ts → everyday/analysis.ts',
      'core/stats.ts → page/format.ts',
      'extra/new.ts: in no floor',
    ]);
  });
});
