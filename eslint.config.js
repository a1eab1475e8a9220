// Lint rules for the page's TypeScript, its tests, browser tests and benchmarks, and the build scripts.
import js from '@eslint/js';
import tseslint from 'typescript-eslint';

export default tseslint.config(
  { ignores: ['ui/dist/**', 'node_modules/**', 'build*/**'] },
  js.configs.recommended,
  ...tseslint.configs.recommended,
  {
    rules: {
      eqeqeq: ['error', 'always'],
      // A destructuring that assigns some of its names again later stays one `let`.
      'prefer-const': ['error', { destructuring: 'all' }],
      'no-var': 'error',
      // An unused argument is named with a leading underscore; a rest sibling drops fields on purpose.
      '@typescript-eslint/no-unused-vars': ['error', { argsIgnorePattern: '^_', ignoreRestSiblings: true }],
    },
  },
  {
    // Code run inside the page under test reaches the page's own globals, which have no types here.
    files: ['ui/e2e/**', 'ui/bench/**'],
    rules: { '@typescript-eslint/no-explicit-any': 'off' },
  },
  {
    // Plain Node scripts: their globals are Node's.
    files: ['**/*.mjs', '**/*.js'],
    languageOptions: {
      globals: { console: 'readonly', process: 'readonly', URL: 'readonly', setTimeout: 'readonly' },
    },
  },
);
