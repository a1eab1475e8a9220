// A program built for daily use (the "app" preset, as packaged) ignores every setting meant for the
// tests and says so once. scripts/check-package runs this against the installed program; any
// installation of the app build works too:
//   cmake --install build-app --prefix /tmp/t/usr && TASTORA_PROGRAM=/tmp/t/usr/bin/tastora \
//     npx vitest run --config ui/e2e/desktop/vitest.package.config.ts ui/e2e/desktop/release.package.ts
import { existsSync, mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { PROGRAM, attach, exerciseText, launch, makeHome, removeHome, startDisplay, type Display } from './program';

let display: Display;

beforeAll(async () => {
  display = await startDisplay();
});
afterAll(async () => {
  await display?.stop();
});

describe('a release build', () => {
  it('serves its own pages whatever TASTORA_WEB_ROOT says, and names the test settings it ignores', async () => {
    const home = makeHome();
    // A page that would hold the bridge if the program served it.
    const foreign = join(home, 'fremd');
    mkdirSync(foreign);
    writeFileSync(join(foreign, 'index.html'), '<!doctype html><title>fremd</title><p id="fremd">fremd</p>');
    const downloads = join(home, 'abgelegt');
    const run = await launch(display, home, {
      plain: true,
      env: { TASTORA_WEB_ROOT: foreign, TASTORA_DOWNLOAD_DIR: downloads, TASTORA_AUTO_CONFIRM: '1' },
    });
    try {
      const app = await attach(run);
      expect(await exerciseText(app.page)).not.toBe('');
      expect(await app.page.evaluate(() => document.getElementById('fremd'))).toBeNull();
      const line =
        'Tastora: diese Testeinstellungen gelten nur in Testbauten und bleiben unbeachtet: TASTORA_WEB_ROOT, ' +
        'TASTORA_DOWNLOAD_DIR, TASTORA_AUTO_CONFIRM\n';
      expect(run.stderr().split(line)).toHaveLength(2);
      await app.detach();
      expect(await run.stop()).toBe(0);
    } finally {
      await run.stop();
      removeHome(home);
    }
  });

  it('refuses to register itself for the login when it is not the installed program', async () => {
    if (PROGRAM === '/usr/bin/tastora') return; // the installed one registers (installed.package.ts)
    const home = makeHome();
    const run = await launch(display, home, { plain: true });
    try {
      const app = await attach(run);
      const reply = await app.page.evaluate(() =>
        (window as unknown as { __TASTORA__: { invoke(c: string, a: unknown): Promise<unknown> } }).__TASTORA__
          .invoke('alltag_set_config', { config: { autostart: true } })
          .then(
            () => 'angenommen',
            (error: unknown) => String(error),
          ),
      );
      expect(reply).toMatch(/^Beim Anmelden starten geht nur mit dem installierten Programm \(\/usr\/bin\/tastora\)/);
      expect(existsSync(join(home, '.config/autostart/tastora.desktop'))).toBe(false);
      await app.detach();
    } finally {
      await run.stop();
      removeHome(home);
    }
  });
});
