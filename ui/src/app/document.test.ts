// @vitest-environment jsdom
// The static documents: the desktop program cannot send headers, so each page carries its own policy.
import { readFileSync } from 'node:fs';
import { dirname, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';

const uiFile = (name: string) => resolve(dirname(fileURLToPath(import.meta.url)), '../..', name);
const parse = (name: string) => new DOMParser().parseFromString(readFileSync(uiFile(name), 'utf8'), 'text/html');

const POLICY =
  "default-src 'self'; img-src 'self' data:; style-src 'self' 'unsafe-inline'; font-src 'self'; connect-src 'none'; form-action 'none'";

describe.each(['index.html', 'overlay.html', 'impressum.html', 'datenschutz.html'])('%s', (name) => {
  const doc = parse(name);

  it('starts its head with the content security policy', () => {
    const first = doc.head.firstElementChild!;
    expect(first.getAttribute('http-equiv')).toBe('Content-Security-Policy');
    expect(first.getAttribute('content')).toBe(POLICY);
  });

  it('is a German UTF-8 page without inline script', () => {
    expect(doc.documentElement.lang).toBe('de');
    expect(doc.querySelector('meta[charset]')!.getAttribute('charset')).toBe('utf-8');
    expect(doc.querySelector('meta[name="theme-color"]')!.getAttribute('content')).toBe('#121722');
    for (const script of Array.from(doc.scripts)) {
      expect(script.getAttribute('src')).toBeTruthy();
      expect(script.textContent!.trim()).toBe('');
    }
    expect(doc.querySelectorAll('[style], [onclick], [onload]').length).toBe(0);
  });
});

describe('index.html', () => {
  const doc = parse('index.html');

  it('has one empty root, one script and one style sheet', () => {
    expect(doc.title).toBe('Tastora');
    expect(doc.querySelector('meta[name="viewport"]')!.getAttribute('content')).toBe(
      'width=device-width,initial-scale=1',
    );
    expect(doc.querySelector('link[rel="icon"]')!.getAttribute('href')).toBe('/logo.svg');
    expect(doc.body.children.length).toBe(1);
    expect(doc.getElementById('app')!.childNodes.length).toBe(0);
    expect(doc.scripts.length).toBe(1);
    expect(doc.querySelectorAll('link[rel="stylesheet"]').length).toBe(1);
  });
});

describe('logo.svg', () => {
  it('draws the rounded square, the curve and the dot', () => {
    const svg = new DOMParser().parseFromString(readFileSync(uiFile('logo.svg'), 'utf8'), 'image/svg+xml');
    const attrs = (selector: string, names: string[]) =>
      names.map((n) => svg.querySelector(selector)!.getAttribute(n)).join(' ');
    expect(attrs('svg', ['viewBox'])).toBe('0 0 200 200');
    expect(attrs('rect', ['x', 'y', 'width', 'height', 'rx', 'fill'])).toBe('10 10 180 180 44 #1e2533');
    expect(attrs('path', ['d', 'stroke', 'stroke-width', 'stroke-linecap', 'fill'])).toBe(
      'M35 120 C70 60 100 140 165 75 #7dd3fc 16 round none',
    );
    expect(attrs('circle', ['cx', 'cy', 'r', 'fill'])).toBe('165 75 12 #fbbf24');
  });
});
