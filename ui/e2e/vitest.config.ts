import { defineConfig } from 'vitest/config';

// Browser tests against the built page (run `npm run build` first). Files run one after another:
// each starts its own chromium, and two cores are shared with the rest of the machine.
export default defineConfig({
  test: {
    include: ['ui/e2e/**/*.e2e.test.ts'],
    exclude: ['ui/e2e/desktop/**'],
    environment: 'node',
    fileParallelism: false,
    testTimeout: 60_000,
    hookTimeout: 60_000,
  },
});
