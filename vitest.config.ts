import { defineConfig } from 'vitest/config';

// Unit tests only; the browser and desktop tests have configs of their own under ui/e2e.
export default defineConfig({
  test: {
    include: ['ui/src/**/*.test.ts', 'scripts/**/*.test.ts'],
    environment: 'node',
  },
});
