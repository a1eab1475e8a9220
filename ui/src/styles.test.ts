// The page's style sheets are read by an engine without CSS nesting (the program's Chromium 102),
// and esbuild quietly turns a rule inside another into a descendant selector. So a single lost
// closing brace (a merge once dropped one) makes every rule after it match nothing, without an
// error anywhere: here no style rule may sit inside another, only inside at-rules such as @media.
import { readdirSync, readFileSync } from 'node:fs';
import { dirname, join, relative } from 'node:path';
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';

const ui = join(dirname(fileURLToPath(import.meta.url)), '..');

function styleSheets(dir: string): string[] {
  return readdirSync(dir, { withFileTypes: true }).flatMap((entry) => {
    const path = join(dir, entry.name);
    if (entry.isDirectory()) return entry.name === 'dist' ? [] : styleSheets(path);
    return entry.name.endsWith('.css') ? [path] : [];
  });
}

/** Each style rule opened inside another, as "outer > inner", and a note on braces left open. */
function nestedRules(css: string): string[] {
  const text = css.replace(/\/\*[\s\S]*?\*\//g, '').replace(/(["'])(?:\\.|(?!\1)[^\\\n])*\1/g, '""');
  const open: string[] = [];
  const found: string[] = [];
  let head = '';
  for (const char of text) {
    if (char === '{') {
      const name = head.trim().replace(/\s+/g, ' ');
      const outer = open.at(-1);
      if (outer !== undefined && !outer.startsWith('@') && !name.startsWith('@')) found.push(`${outer} > ${name}`);
      open.push(name);
      head = '';
    } else if (char === '}') {
      open.pop();
      head = '';
    } else if (char === ';') {
      head = '';
    } else {
      head += char;
    }
  }
  if (open.length > 0) found.push(`${open.length} unclosed: ${open.join(' > ')}`);
  return found;
}

describe('the style sheets', () => {
  it.each([
    { name: 'flat rules and media queries', css: 'a { color: red; }\n@media (x) { b { margin: 0; } }', found: [] },
    {
      name: 'a lost closing brace',
      css: '.a p {\n  margin: 0;\n\n/* next */\n.b { color: red; }\n}',
      found: ['.a p > .b'],
    },
    { name: 'a brace in a string', css: ".a::before { content: '{'; }\n.b { margin: 0; }", found: [] },
    { name: 'a rule never closed', css: '.a { margin: 0;', found: ['1 unclosed: .a'] },
  ])('$name', ({ css, found }) => {
    expect(nestedRules(css)).toEqual(found);
  });

  it('hold no rule inside another', () => {
    const files = [...styleSheets(join(ui, 'src')), join(ui, 'legal.css')];
    expect(files.length).toBeGreaterThan(4);
    const found = files.flatMap((file) =>
      nestedRules(readFileSync(file, 'utf8')).map((n) => `${relative(ui, file)}: ${n}`),
    );
    expect(found).toEqual([]);
  });
});
