// The program as installed from the Debian package (scripts/check-package installs it first and
// runs this file with TASTORA_PROGRAM=/usr/bin/tastora): started like a user starts it, with nothing
// but a session's environment, it finds its pages under /usr/share/tastora by itself.
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { PROGRAM, attach, exerciseText, launch, makeHome, removeHome, startDisplay, type Display } from './program';

let display: Display;

beforeAll(async () => {
  if (!PROGRAM.startsWith('/usr/'))
    throw new Error(`TASTORA_PROGRAM=${PROGRAM}: hier wird das installierte Programm geprüft`);
  if (!existsSync('/usr/share/tastora/index.html'))
    throw new Error('/usr/share/tastora/index.html fehlt: Paket nicht installiert?');
  display = await startDisplay();
});
afterAll(async () => {
  await display?.stop();
});

describe('the installed program', () => {
  it('shows its first exercise from the installed pages and registers itself for the login start', async () => {
    const home = makeHome();
    const run = await launch(display, home, { plain: true });
    try {
      const app = await attach(run);
      expect(await exerciseText(app.page)).not.toBe('');
      expect(app.page.url()).toBe('tastora://app/index.html');
      // The page's fonts come from the installed folder too (a missing file would leave them unloaded).
      expect(
        await app.page.evaluate(async () => (await document.fonts.load('16px Inter', 'ä')).map((face) => face.status)),
      ).toEqual(['loaded']);

      const reply = await app.page.evaluate(() =>
        (window as unknown as { __TASTORA__: { invoke(c: string, a: unknown): Promise<unknown> } }).__TASTORA__.invoke(
          'alltag_set_config',
          { config: { autostart: true } },
        ),
      );
      expect(reply).toMatchObject({ autostart: true });
      const entry = readFileSync(join(home, '.config/autostart/tastora.desktop'), 'utf8');
      // By its name: the entry never points into a folder that may be gone by the next login.
      expect(entry).toContain('\nExec=tastora --minimized\n');
      await app.detach();
      expect(await run.stop()).toBe(0);
    } finally {
      await run.stop();
      removeHome(home);
    }
  });
});
