// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { layoutById } from '../core';
import { FakeAlltagStore, FakeService, settle } from './fakes';
import { createAlltagPanel } from './panel-host.dom';
import { ALLTAG_GEFRAGT_KEY, ALLTAG_UEBEN_KEY } from '../storage/settings';
import type { Config } from './config';

/**
 * The host's elements as indented lines: tag, id, classes, the attributes a reader or a screen
 * reader relies on, and the element's own text in quotes.
 */
function outline(el: Element, depth = 0): string[] {
  let line = el.tagName.toLowerCase();
  if (el.id) line += `#${el.id}`;
  for (const c of Array.from(el.classList)) line += `.${c}`;
  for (const name of ['role', 'aria-label', 'aria-labelledby', 'type', 'value', 'rows', 'spellcheck', 'hidden']) {
    if (el.hasAttribute(name)) line += ` [${name}${el.getAttribute(name) ? `=${el.getAttribute(name)}` : ''}]`;
  }
  const own = Array.from(el.childNodes)
    .map((n) => (n.nodeType === 3 ? n.textContent : n.nodeType === 1 ? '…' : ''))
    .join('');
  if (own.replace(/…/g, '') !== '') line += ` "${own}"`;
  return ['  '.repeat(depth) + line, ...Array.from(el.children).flatMap((child) => outline(child, depth + 1))];
}

const CARDS = `
section.card.alltag [aria-labelledby=alltagTitel]
  h2#alltagTitel "Alltagsmodus"
  div#alltagFrage.banner [role=region] [aria-label=Alltagsmodus einschalten] [hidden]
    h3 "Bei allem üben, was du schreibst?"
    p "Der Trainer lernt bei jeder Eingabe in anderen Programmen mit: E-Mails, Chats, Dokumente, Suchfelder. Ein kleiner Hinweis direkt am Textcursor erinnert dich an das Tastora-System. Deine schwächsten Tasten aus dem Alltag kommen dann öfter in den Übungen vor."
    p "… nur, welche Taste du wann drückst und ob du sie gleich wieder löschst. Daraus entstehen Zahlen pro Taste und Tastenpaar."
      strong "Erfasst wird"
    p "… der Text selbst, Passwortfelder, Passwortmanager und Banking-Programme (Liste anpassbar), Eingaben aus Autotype oder Makros und Programme mit Administratorrechten."
      strong "Nie erfasst wird"
    p "Alles bleibt auf diesem Computer. Pausieren jederzeit mit …+…+… oder über das Symbol im Infobereich unten rechts."
      kbd "Strg"
      kbd "Alt"
      kbd "P"
    p "Nutze den Alltagsmodus nur in deinem eigenen Windows-Benutzerkonto, nicht für andere Personen am selben Konto. Schalte ihn nicht ohne Freigabe auf einem Arbeits- oder Firmen-PC ein. Bist du unter 16 Jahren, entscheide gemeinsam mit deinen Eltern."
    p "Im Browser erkennt der Trainer nur Felder, die als Passwort gekennzeichnet sind. TAN-, 2FA- oder PIN-Felder ohne diese Markierung können kurz mitgezählt werden. Pausiere dann mit Strg+Alt+P oder setze das Programm auf die Ausschlussliste."
    div.actions
      button#alltagJa.btn.btn-primary [type=button] "Alltagsmodus einschalten"
      button#alltagNein.btn.btn-secondary [type=button] "Nicht jetzt"
  p#alltagStatus.help [role=status] "Aus: Ohne deine Einwilligung wird nichts erfasst."
  div#alltagEinstellungen
    div.actions
      button#alltagPause.btn.btn-secondary [type=button] "Pausieren"
      button#alltagAus.btn.btn-secondary [type=button] "Alltagsmodus einschalten"
    label "Hinweis am Textcursor…"
      select#alltagHinweis
        option [value=every] "bei jedem Eingabefeld"
        option [value=perMinute] "höchstens einmal pro Minute und Programm"
        option [value=off] "aus"
    label.check "… Schwache Tasten aus dem Alltag in die Übungen einbeziehen"
      input#alltagUeben [type=checkbox]
    label.check "… Mit Windows starten"
      input#alltagAutostart [type=checkbox]
    details
      summary "Programme, in denen nie erfasst wird"
      p.help "Ein Programm pro Zeile, Dateiname reicht (z. B. …). Passwortfelder sind immer ausgenommen."
        code "keepass.exe"
      textarea#alltagListe [aria-label=Programme, in denen nie erfasst wird] [rows=6] [spellcheck=false]
      div.actions
        button#alltagListeSpeichern.btn.btn-secondary [type=button] "Liste speichern"
    p.help "Ist der Alltagsmodus eingeschaltet, legt Schließen das Fenster in den Infobereich und die Erfassung läuft weiter. Beenden über das Symbol dort. Ist er aus, beendet Schließen das Programm."
section.card.fortschritt [aria-labelledby=meinAlltagTitel]
  h2#meinAlltagTitel "Mein Alltag"
  ul.list
    li.item
      span "Anschläge"
      strong#maAnschlaege "0"
    li.item
      span "Tempo (geschätzt)"
      strong#maTempo "–"
    li.item
      span "Ohne Korrektur"
      strong#maGenau "–"
    li.item
      span "Schwächste Tasten"
      strong#maTasten "noch zu wenig Daten"
    li.item
      span "Schwächste Tastenpaare"
      strong#maPaare "noch zu wenig Daten"
  p.help "Gespeichert werden nur Zahlen pro Taste und Tastenpaar, kein Text. „Alle Daten löschen“ entfernt auch diese Werte."
`.trim();

let host: HTMLElement;
beforeEach(() => {
  document.body.innerHTML = '<div id="programmBereich"></div>';
  host = document.getElementById('programmBereich')!;
  localStorage.clear();
});
afterEach(() => {
  vi.restoreAllMocks();
});

async function open(config: Partial<Config> = {}, platform = 'windows') {
  const service = new FakeService(config, platform);
  const db = new FakeAlltagStore();
  const panel = await createAlltagPanel({
    win: window,
    host,
    bridge: service,
    store: localStorage,
    db,
    layout: () => layoutById('qwertz-de'),
    layoutId: () => 'qwertz-de',
  });
  await settle();
  service.takeCommands();
  return { panel, service, db };
}

const el = <T extends HTMLElement>(id: string) => document.getElementById(id) as T;
const shown = (id: string) => !el(id).hidden;

async function click(id: string): Promise<void> {
  el(id).click();
  await settle();
}

async function change(id: string, set: (target: HTMLInputElement & HTMLSelectElement) => void): Promise<void> {
  const target = el<HTMLInputElement & HTMLSelectElement>(id);
  set(target);
  target.dispatchEvent(new Event('change'));
  await settle();
}

describe('the cards', () => {
  it('render every element, text and role in order', async () => {
    await open();
    expect(shown('alltagFrage')).toBe(true);
    // Compared as rendered, with the banner hidden as the markup starts out.
    el('alltagFrage').hidden = true;
    expect(
      Array.from(host.children)
        .flatMap((child) => outline(child))
        .join('\n'),
    ).toBe(CARDS);
  });

  it('on Linux name no Windows, and elsewhere show only the status and the figures', async () => {
    await open({}, 'linux');
    expect(host.textContent).not.toContain('Windows');
    expect(el('alltagAutostart').parentElement!.textContent).toBe(' Beim Anmelden starten');
    expect(shown('alltagFrage') && shown('alltagEinstellungen')).toBe(true);

    await open({}, 'macos');
    expect([shown('alltagFrage'), shown('alltagEinstellungen')]).toEqual([false, false]);
    expect(el('alltagStatus').textContent).toBe('Der Alltagsmodus ist auf diesem System nicht verfügbar.');
    expect([el<HTMLButtonElement>('alltagPause').disabled, el<HTMLButtonElement>('alltagAus').disabled]).toEqual([
      true,
      true,
    ]);
    expect(shown('maAnschlaege')).toBe(true);
  });
});

describe('the controls', () => {
  it('consent from the banner, then pause and switch off through the buttons', async () => {
    const { service } = await open();
    await click('alltagJa');
    expect(service.config).toMatchObject({ consent: true, paused: false });
    expect(service.config.consentAt).toMatch(/^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/);
    expect(localStorage.getItem(ALLTAG_GEFRAGT_KEY)).toBe('1');
    expect(shown('alltagFrage')).toBe(false);
    expect(el('alltagStatus').textContent).toBe('Aktiv: übt in anderen Programmen mit.');

    await click('alltagPause');
    expect([service.config.paused, el('alltagPause').textContent]).toEqual([true, 'Fortsetzen']);
    await click('alltagAus');
    expect(service.config).toMatchObject({ consent: false, consentAt: null, paused: true });
    expect(el('alltagAus').textContent).toBe('Alltagsmodus einschalten');
  });

  it('"Nicht jetzt" hides the banner; "Alltagsmodus einschalten" brings it back into view', async () => {
    const { service } = await open();
    const scroll = vi.fn();
    el('alltagFrage').scrollIntoView = scroll;
    await click('alltagNein');
    expect(shown('alltagFrage')).toBe(false);
    await click('alltagAus');
    expect(shown('alltagFrage')).toBe(true);
    expect(scroll).toHaveBeenCalledWith({ block: 'nearest', inline: 'nearest' });
    expect(service.config.consent).toBe(false);
  });

  it('hint mode, autostart, the exercise checkbox and the exclusion list', async () => {
    const { service } = await open({ consent: true, hints: 'off', autostart: true });
    expect([el<HTMLSelectElement>('alltagHinweis').value, el<HTMLInputElement>('alltagAutostart').checked]).toEqual([
      'off',
      true,
    ]);
    await change('alltagHinweis', (s) => (s.value = 'every'));
    await change('alltagAutostart', (c) => (c.checked = false));
    await change('alltagUeben', (c) => (c.checked = false));
    el<HTMLTextAreaElement>('alltagListe').value = ' a.exe\n\nb.exe\na.exe ';
    await click('alltagListeSpeichern');
    expect(service.config).toMatchObject({ hints: 'every', autostart: false, excluded: ['a.exe', 'b.exe'] });
    expect(localStorage.getItem(ALLTAG_UEBEN_KEY)).toBe('0');
    expect(el<HTMLTextAreaElement>('alltagListe').value).toBe('a.exe\nb.exe');
    expect(service.takeCommands()).toEqual(Array(3).fill(['alltag_set_config', 'alltag_status']).flat());
  });

  it('a failed change shows why in the status line', async () => {
    const { service } = await open();
    service.failNextChange = 'Der Tastatur-Hook hat nicht geantwortet.';
    await click('alltagJa');
    expect(el('alltagStatus').textContent).toBe(
      'Alltagsmodus konnte nicht gestartet werden: Der Tastatur-Hook hat nicht geantwortet.',
    );
  });
});

describe('the page around the panel', () => {
  it('saves every 15 s on the page timer and when the page is left', async () => {
    vi.useFakeTimers();
    try {
      const { service, db } = await open();
      db.takeLog();
      for (let i = 0; i < 3; i++)
        service.emit('alltag-key', { kind: 'key', code: 'KeyA', shift: false, altgr: false, caps: false, t: i * 100 });
      await vi.advanceTimersByTimeAsync(15000);
      expect(db.takeLog()).toEqual(['save qwertz-de']);
      expect(el('maAnschlaege').textContent).toBe('2');
      service.emit('alltag-key', { kind: 'break', t: 400 });
      window.dispatchEvent(new Event('pagehide'));
      await vi.advanceTimersByTimeAsync(0);
      expect(db.takeLog()).toEqual(['save qwertz-de']);
      expect(el('maAnschlaege').textContent).toBe('3');
    } finally {
      vi.useRealTimers();
    }
  });
});
