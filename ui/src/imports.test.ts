// How the page's modules may depend on each other: the core stands alone and without cycles, and
// the rest of the page reaches it through its index only, so the core's inner files can move freely.
import { readdirSync, readFileSync } from 'node:fs';
import { dirname, join, relative, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';

const src = dirname(fileURLToPath(import.meta.url));
const core = join(src, 'core');

function sourceFiles(dir: string): string[] {
  return readdirSync(dir, { withFileTypes: true }).flatMap((entry) => {
    const path = join(dir, entry.name);
    if (entry.isDirectory()) return sourceFiles(path);
    return entry.name.endsWith('.ts') && !entry.name.endsWith('.test.ts') ? [path] : [];
  });
}

// `import … from`, `export … from` and side-effect imports; type-only imports count as well.
const SPECIFIER = /^\s*(?:import|export)\b[^'"]*?(?:\bfrom\s*)?['"]([^'"]+)['"]/gm;

/** The relative imports of a file, resolved to files (`./x` → `./x.ts`, `./dir` → `./dir/index.ts`). */
function importsOf(file: string): string[] {
  const text = readFileSync(file, 'utf8');
  const found: string[] = [];
  for (const match of text.matchAll(SPECIFIER)) {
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

  it('reach the core through its index only', () => {
    const others = sourceFiles(src).filter((file) => !file.startsWith(core + '/'));
    const inner = others.flatMap((file) =>
      importsOf(file)
        .filter((target) => target.startsWith(core + '/') && target !== join(core, 'index.ts'))
        .map((target) => `${name(file)} → ${name(target)}`),
    );
    expect(inner).toEqual([]);
  });

  it('see the imports and cycles they look for', () => {
    // A check that reads no imports would pass on anything.
    expect(importsOf(join(core, 'generator.ts')).map(name)).toContain('core/ngram.ts');
    // The old shape: the generator and the text model imported each other.
    const graph: Record<string, string[]> = { generator: ['lessons', 'ngram'], ngram: ['generator'], lessons: [] };
    expect(cycles(Object.keys(graph), (file) => graph[file])).toEqual([['generator', 'ngram', 'generator']]);
  });
});
