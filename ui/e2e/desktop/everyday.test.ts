// The everyday panel in the real program: its cards and controls against the real service, the
// wipe's reset of alltag.json, and captured keystrokes reaching "Mein Alltag". Keystrokes come from
// the simulated desktop of test builds (TASTORA_CAPTURE=simulated), fed through a script file.
import { appendFileSync, existsSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core-cdp';
import { readStores } from '../in-page';
import {
  attach,
  configFile,
  DEFAULT_CONFIG,
  DEFAULT_EXCLUDED,
  launch,
  makeHome,
  waitFor,
  waitForExercise,
  type Attached,
  type Run,
} from './program';
import { useDisplay } from './use-display';

const desk = useDisplay();

async function startAttached(env: Record<string, string> = {}): Promise<{ run: Run; app: Attached }> {
  if (!desk.home) desk.home = makeHome();
  // Always on the simulated desktop: a bare Xvfb has no accessibility bus, so the X11 capture would
  // report the mode unavailable there and the panel would offer nothing to test.
  const run = await launch(desk.display, desk.home, { env: { TASTORA_CAPTURE: 'simulated', ...env } });
  desk.runs.push(run);
  const app = await attach(run);
  desk.attached.push(app);
  await waitFor('Alltagsmodus-Karte', () =>
    app.page.evaluate(() => !!document.getElementById('alltagStatus')?.textContent),
  );
  return { run, app };
}

const text = (page: Page, id: string) => page.evaluate((i) => document.getElementById(i)?.textContent ?? null, id);
const visible = (page: Page, id: string) => page.evaluate((i) => !document.getElementById(i)!.hidden, id);
const storedConfig = () => JSON.parse(readFileSync(configFile(desk.home), 'utf8'));

describe('the everyday panel in the program', () => {
  it('shows both cards with the texts for this system, and its controls change alltag.json', async () => {
    const { app } = await startAttached();
    const { page } = app;
    // The service here reports "linux", where the mode is offered with texts that name no Windows.
    expect(await text(page, 'alltagTitel')).toBe('Alltagsmodus');
    expect(await visible(page, 'alltagFrage')).toBe(true);
    expect(await page.evaluate(() => document.getElementById('alltagFrage')!.getAttribute('aria-label'))).toBe(
      'Alltagsmodus einschalten',
    );
    expect(await text(page, 'alltagStatus')).toBe('Aus: Ohne deine Einwilligung wird nichts erfasst.');
    expect(await text(page, 'alltagPause')).toBe('Pausieren');
    expect(await page.evaluate(() => (document.getElementById('alltagPause') as HTMLButtonElement).disabled)).toBe(
      true,
    );
    expect(await text(page, 'alltagAus')).toBe('Alltagsmodus einschalten');
    expect(await page.evaluate(() => document.getElementById('alltagAutostart')!.parentElement!.textContent)).toBe(
      ' Beim Anmelden starten',
    );
    expect(await page.evaluate(() => document.getElementById('programmBereich')!.textContent)).not.toContain('Windows');
    expect(await text(page, 'meinAlltagTitel')).toBe('Mein Alltag');
    expect(
      await page.evaluate(() =>
        ['maAnschlaege', 'maTempo', 'maGenau', 'maTasten', 'maPaare'].map(
          (id) => document.getElementById(id)!.textContent,
        ),
      ),
    ).toEqual(['0', '–', '–', 'noch zu wenig Daten', 'noch zu wenig Daten']);
    expect(
      await page.evaluate(() => (document.getElementById('alltagListe') as HTMLTextAreaElement).value.split('\n')),
    ).toEqual(DEFAULT_EXCLUDED);

    // "Nicht jetzt" answers the question; "Alltagsmodus einschalten" asks it again.
    await page.click('#alltagNein');
    expect(await visible(page, 'alltagFrage')).toBe(false);
    await page.click('#alltagAus');
    expect(await visible(page, 'alltagFrage')).toBe(true);

    await page.selectOption('#alltagHinweis', 'every');
    await waitFor(
      'Hinweismodus gespeichert',
      () => existsSync(configFile(desk.home)) && storedConfig().hints === 'every',
    );
    await page.click('#alltagEinstellungen summary');
    await page.fill('#alltagListe', 'notepad.exe\n\n  Notepad.exe \nnotepad.exe');
    await page.click('#alltagListeSpeichern');
    await waitFor('Liste gespeichert', () => storedConfig().excluded.length === 2);
    expect(storedConfig()).toMatchObject({ consent: false, hints: 'every', excluded: ['notepad.exe', 'Notepad.exe'] });
  });

  it('the wipe also resets alltag.json, and the question is asked again', async () => {
    const { app } = await startAttached({ TASTORA_AUTO_CONFIRM: '1' });
    const { page } = app;
    page.on('dialog', () => undefined);
    await page.click('#alltagNein');
    await page.selectOption('#alltagHinweis', 'off');
    await waitFor(
      'Hinweismodus gespeichert',
      () => existsSync(configFile(desk.home)) && storedConfig().hints === 'off',
    );

    await page.evaluate(() => {
      (window as unknown as { beforeWipe: boolean }).beforeWipe = true;
      document.getElementById('wipe')!.click();
    });
    await waitFor('Seite neu geladen', () =>
      page.evaluate(() => !(window as unknown as { beforeWipe?: boolean }).beforeWipe).catch(() => false),
    );
    await waitForExercise(page);
    expect(storedConfig()).toEqual(DEFAULT_CONFIG);
    await waitFor('Frage wieder gezeigt', () => visible(page, 'alltagFrage').catch(() => false));
    expect(await page.evaluate(() => (document.getElementById('alltagHinweis') as HTMLSelectElement).value)).toBe(
      'perMinute',
    );
  });
});

describe('keystrokes in other programs', () => {
  /** A script file the simulated desktop follows; lines appended later are carried out as they come. */
  function captureScript(): { env: Record<string, string>; send(lines: string[]): void } {
    const path = join(desk.home || (desk.home = makeHome()), 'capture-script');
    writeFileSync(path, '');
    return {
      env: { TASTORA_CAPTURE: 'simulated', TASTORA_CAPTURE_SCRIPT: path },
      send: (lines) => appendFileSync(path, lines.map((line) => `${line}\n`).join('')),
    };
  }

  /** Key lines for the characters on KeyA…KeyZ and Space, `gap` ms apart from `t`. */
  function typing(codes: string[], t: number, gap = 200): string[] {
    return codes.map((code, i) => `key ${code} ${t + i * gap}`);
  }

  it('consent starts the capture; the strokes reach "Mein Alltag", are saved and survive a restart', async () => {
    const script = captureScript();
    const first = await startAttached(script.env);
    let app = first.app;
    await app.page.click('#alltagJa');
    await waitFor('Erfassung aktiv', async () =>
      (await text(app.page, 'alltagStatus'))?.startsWith('Aktiv: übt in anderen Programmen mit.'),
    );
    expect(storedConfig()).toMatchObject({ consent: true, paused: false });
    expect(storedConfig().consentAt).toMatch(/^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/);

    // 25 × "as " in an editor, then one "x" taken back and replaced by "d".
    const codes = Array.from({ length: 25 }, () => ['KeyA', 'KeyS', 'Space']).flat();
    script.send(['focus edit notepad.exe caret 100 200 2 18']);
    // Keys count only once the focus watcher has let the field through; it names the program then.
    await waitFor('Fokus im Editor', () =>
      app.page.evaluate(() =>
        (window as unknown as { __TASTORA__: { invoke(c: string): Promise<{ lastApp: string }> } }).__TASTORA__
          .invoke('alltag_status')
          .then((status) => status.lastApp === 'notepad.exe'),
      ),
    );
    script.send([...typing(codes, 1000), 'key KeyX 17000', 'key Backspace 17300', 'key KeyD 17500', 'click 18000']);
    // The figures follow the periodic save, at most 15 s later.
    await waitFor('Anschläge gezählt', async () => (await text(app.page, 'maAnschlaege')) === '77', 25_000);
    const figures = () =>
      app.page.evaluate(() =>
        ['maAnschlaege', 'maTempo', 'maGenau', 'maTasten'].map((id) => document.getElementById(id)!.textContent),
      );
    const shown = await figures();
    // 75 keystrokes 200 ms apart (60 WPM), one error and one hit on "d".
    expect(shown).toEqual(['77', '60 WPM', '99 %', 'a · s · ␣']);
    const { alltag } = await app.page.evaluate(readStores, ['alltag']);
    expect(alltag).toEqual([expect.objectContaining({ layoutId: 'qwertz-de' })]);

    await app.detach();
    desk.attached.length = 0;
    expect(await first.run.stop()).toBe(0);
    ({ app } = await startAttached(script.env));
    await waitFor('Zahlen geladen', async () => (await text(app.page, 'maAnschlaege')) === '77');
    expect(await figures()).toEqual(shown);
  });
});
