import { configDefaults, defineConfig } from 'vitest/config';

// Unit tests, the test helpers' own included; the browser and desktop tests have configs of their
// own under ui/e2e.
export default defineConfig({
  test: {
    include: ['ui/src/**/*.test.ts', 'ui/e2e/*.test.ts', 'scripts/**/*.test.ts'],
    exclude: [...configDefaults.exclude, 'ui/e2e/*.e2e.test.ts'],
    environment: 'node',
    // The property tests over every lesson plan and the table rebuild take seconds of CPU each;
    // on a shared, loaded machine the default 5 s cut them off while they were still passing.
    testTimeout: 60_000,
  },
});
