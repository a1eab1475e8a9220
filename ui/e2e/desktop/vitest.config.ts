import { defineConfig } from 'vitest/config';

// End-to-end tests of the desktop program: each test file starts its own Xvfb and the real program
// (build/shell/tastora, built beforehand) with a temporary home. One file at a time: the engine is heavy.
export default defineConfig({
  test: {
    include: ['ui/e2e/desktop/**/*.test.ts'],
    environment: 'node',
    fileParallelism: false,
    testTimeout: 90_000,
    hookTimeout: 60_000,
  },
});
