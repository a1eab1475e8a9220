// @vitest-environment jsdom
import { beforeAll, describe, expect, it } from 'vitest';
import { renderPage } from './page.dom';

let app: HTMLElement;
const byId = (id: string) => {
  const el = document.getElementById(id);
  if (!el) throw new Error(`#${id} missing`);
  return el;
};
const text = (id: string) => byId(id).textContent;
const optionsOf = (id: string) =>
  Array.from((byId(id) as HTMLSelectElement).options, (o) => `${o.value}=${o.text}`).join(', ');

beforeAll(() => {
  document.body.innerHTML = '<div id="app"></div>';
  app = byId('app');
  renderPage(app);
});

describe('renderPage', () => {
  it('builds the sections in order, after the skip link, with the key help of the text, the run report and the places of the progress views', () => {
    const sections = Array.from(app.children, (el) => {
      const id = el.id ? `#${el.id}` : '';
      return `${el.tagName.toLowerCase()}${id}.${Array.from(el.classList).join('.')}`;
    });
    expect(sections).toEqual([
      'a.skip-link',
      'a.brand',
      'section.card',
      'div.stats.card',
      'section#tagesziel.card.tagesziel',
      'div#pause.banner',
      'div#nebenbei.banner.nebenbei',
      'div#text.',
      'p#textKeys.visually-hidden',
      'p#hint.input-hint.is-idle',
      'div#geschafft.banner.is-success',
      'div#result.banner',
      'section#lauf.lauf',
      'div#kbd.kbd',
      'div.card-slot',
      'section#fortschritt.card.fortschritt',
      'div.card-slot',
      'div.card-slot',
      'section#ueben.card.ueben',
      'details#darstellung.card.darstellung',
      'div#programmBereich.',
      'section.card.eigene-layouts',
      'section.card.daten',
      'footer.hilfe',
    ]);
  });

  it('gives every id exactly once', () => {
    const ids = Array.from(document.querySelectorAll('[id]'), (el) => el.id);
    expect(new Set(ids).size).toBe(ids.length);
    for (const id of [
      'layout',
      'mode',
      'lang',
      'lesson',
      'stop',
      'restart',
      'wpm',
      'acc',
      'target',
      'new',
      'weak',
      'tzTitel',
      'tzText',
      'goalMin',
      'tzBar',
      'pauseOk',
      'geschafftText',
      'geschafftMore',
      'fortschrittTitel',
      'weekCount',
      'bestWpm',
      'practiceTime',
      'export',
      'import',
      'wipe',
      'datenStatus',
    ]) {
      expect(document.getElementById(id), id).not.toBeNull();
    }
  });

  it('fills the fixed select options', () => {
    expect(optionsOf('layout')).toBe(
      'qwertz-de=QWERTZ (Deutschland), qwerty-us=QWERTY (US), qwertz-ch=QWERTZ (Schweiz), ' +
        'qwertz-ch-fr=QWERTZ (Schweiz, Französisch), neo2-de=Neo 2, bone-de=Bone, koy-de=KOY, adnw-de=AdNW, ' +
        'dvorak-de=Dvorak (Deutsch)',
    );
    expect(optionsOf('mode')).toBe('physical=Physisch, system=System');
    expect(optionsOf('lang')).toBe('de=Deutsch, en=English');
    expect(optionsOf('goalMin')).toBe('10=10 Min, 12=12 Min, 15=15 Min');
    expect(optionsOf('lesson')).toBe('');
  });

  it('labels the controls and stats with their German texts', () => {
    // The label's own text, without the option texts of the control inside it.
    const labelOf = (id: string) =>
      Array.from((byId(id) as HTMLInputElement).labels![0].childNodes)
        .filter((n) => n.nodeType === Node.TEXT_NODE)
        .map((n) => n.textContent)
        .join('');
    expect(['layout', 'mode', 'lang', 'lesson', 'stop'].map(labelOf)).toEqual([
      'Layout',
      'Eingabemodus',
      'Übungssprache',
      'Lektion',
      ' Bei Fehler nicht weiterspringen',
    ]);
    expect((byId('stop') as HTMLInputElement).type).toBe('checkbox');
    expect(byId('stop').nextSibling!.textContent).toBe(' Bei Fehler nicht weiterspringen');
    expect(byId('restart').className).toBe('btn btn-primary');
    expect(text('restart')).toBe('Neuer Text');
    expect(app.querySelector('.stats')!.textContent).toBe('WPM: 0Genauigkeit: 100 %Zieltempo: 0 WPMNeu: –Üben: –');
  });

  it('marks up the goal card, bar and banners for assistive technology', () => {
    expect(byId('tagesziel').getAttribute('aria-labelledby')).toBe('tzTitel');
    expect(text('tzTitel')).toBe('Tagesziel');
    expect(byId('goalMin').closest('label')!.firstChild!.textContent).toBe('Ziel');
    const bar = byId('tzBar');
    expect([
      bar.className,
      bar.getAttribute('role'),
      bar.getAttribute('aria-valuenow'),
      bar.getAttribute('aria-labelledby'),
    ]).toEqual(['bar', 'progressbar', '0', 'tzTitel']);
    expect(bar.querySelector('.bar-fill')).not.toBeNull();
    for (const id of ['pause', 'geschafft']) {
      expect(byId(id).hidden, id).toBe(true);
      expect(byId(id).getAttribute('role'), id).toBe('status');
    }
    expect(byId('pause').querySelector('h2')!.textContent).toBe('Zeit für eine kurze Pause');
    expect(byId('pauseOk').className).toBe('btn btn-secondary');
    expect(byId('geschafft').querySelector('h2')!.textContent).toBe('Heute geschafft');
    expect(text('geschafftMore')).toBe('Noch eine Runde');
    expect(byId('result').getAttribute('role')).toBe('status');
    expect(byId('hint').getAttribute('aria-live')).toBe('polite');
    expect(byId('kbd').getAttribute('aria-hidden')).toBe('true');
    expect(byId('text').tabIndex).toBe(0);
    expect(byId('text').getAttribute('aria-label')).toBe('Übungstext');
    expect(app.querySelector('.brand')!.getAttribute('aria-label')).toBe('Tastora');
    expect(app.querySelector('.brand img')!.getAttribute('aria-hidden')).toBe('true');
  });

  it('lays out progress, data and help', () => {
    const items = Array.from(app.querySelectorAll('#fortschritt .list .item'), (li) =>
      Array.from(li.children, (c) => c.textContent).join('='),
    );
    expect(items).toEqual(['Diese Woche=0', 'Bestes Tempo=–', 'Übungszeit=–']);
    expect(byId('programmBereich').childNodes.length).toBe(0);
    const actions = app.querySelector('.daten .actions')!;
    expect(Array.from(actions.children, (c) => `${c.className}:${c.textContent}`)).toEqual([
      'btn btn-primary:Daten exportieren',
      'btn btn-secondary:Daten importieren',
      'btn btn-danger:Alle Daten löschen',
    ]);
    const chooser = byId('import') as HTMLInputElement;
    expect([chooser.type, chooser.accept, chooser.closest('label')?.className]).toEqual([
      'file',
      'application/json,.json',
      'btn btn-secondary',
    ]);
    expect(byId('datenStatus').className).toBe('help');
    const footer = app.querySelector('footer.hilfe')!;
    expect(footer.querySelector('h2')!.textContent).toBe('Hilfe');
    const mail = footer.querySelector<HTMLAnchorElement>('a[href^="mailto:"]')!;
    expect(mail.closest('p')!.textContent).toMatch(/^Frage oder Fehler gefunden\? Schreib uns: \S+@\S+$/);
    expect(new URL(mail.href).searchParams.get('subject')).toBe('Tastora-Trainer');
    const legal = footer.querySelectorAll('p')[1];
    expect(legal.innerHTML).toBe('<a href="impressum.html">Impressum</a> · <a href="datenschutz.html">Datenschutz</a>');
  });
});

describe('renderPage with other entries', () => {
  it('shows texts as text, never as markup', () => {
    const root = document.createElement('div');
    renderPage(root, { layouts: [{ id: 'a"b', name: 'Tom & Jerry <b>' }], goalOptions: [7] });
    const layout = root.querySelector<HTMLSelectElement>('#layout')!;
    expect(Array.from(layout.options, (o) => [o.value, o.text])).toEqual([['a"b', 'Tom & Jerry <b>']]);
    expect(layout.querySelector('b')).toBeNull();
    expect(Array.from(root.querySelector<HTMLSelectElement>('#goalMin')!.options, (o) => o.text)).toEqual(['7 Min']);
  });
});
