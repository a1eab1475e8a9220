import { describe, expect, it } from 'vitest';
import { overlayTheme } from './main';

describe('overlayTheme', () => {
  // The hint window must never fail over a record it cannot read: it falls back to the old dark look.
  it.each([
    { stored: null, systemDark: false, theme: 'dark' },
    { stored: '{"theme":"light"}', systemDark: true, theme: 'light' },
    { stored: '{"theme":"dark"}', systemDark: false, theme: 'dark' },
    { stored: '{"theme":"system"}', systemDark: false, theme: 'light' },
    { stored: '{"theme":"system"}', systemDark: true, theme: 'dark' },
    { stored: '{"theme":"sepia"}', systemDark: false, theme: 'dark' },
    { stored: '{broken', systemDark: false, theme: 'dark' },
    { stored: 'null', systemDark: false, theme: 'dark' },
  ])('$stored with a dark system $systemDark → $theme', ({ stored, systemDark, theme }) => {
    expect(overlayTheme(stored, systemDark)).toBe(theme);
  });
});
