// Lint rules for the page's TypeScript, its tests, browser tests and benchmarks, the build and
// measurement scripts, and the script the desktop program injects into its pages.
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
    ignores: ['shell/**'],
    languageOptions: {
      globals: {
        console: 'readonly',
        process: 'readonly',
        URL: 'readonly',
        setTimeout: 'readonly',
        fetch: 'readonly',
        performance: 'readonly',
      },
    },
  },
  {
    // Injected into the program's pages inside a function scope that also holds the web channel's
    // names; a JSON event that cannot be parsed is dropped without looking at the error.
    files: ['shell/**/*.js'],
    languageOptions: {
      sourceType: 'script',
      globals: {
        window: 'readonly',
        console: 'readonly',
        setTimeout: 'readonly',
        qt: 'readonly',
        QWebChannel: 'readonly',
        commandsAllowed: 'readonly',
      },
    },
    rules: { '@typescript-eslint/no-unused-vars': ['error', { caughtErrors: 'none' }] },
  },
);
