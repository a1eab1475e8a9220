import { defineConfig } from 'vitest/config';

// The installed Debian package, driven like the desktop tests (scripts/check-package installs it first).
export default defineConfig({
  test: {
    include: ['ui/e2e/desktop/**/*.package.ts'],
    environment: 'node',
    fileParallelism: false,
    testTimeout: 90_000,
    hookTimeout: 60_000,
  },
});
