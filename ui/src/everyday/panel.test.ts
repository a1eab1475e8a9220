import { describe, expect, it } from 'vitest';
import { layoutById } from '../core';
import { ALLTAG_GEFRAGT_KEY, ALLTAG_UEBEN_KEY } from '../storage/settings';
import type { AlltagKeyEvent } from './analysis';
import { DEFAULT_CONFIG, FakeAlltagStore, FakeClock, FakeService, settle, stat } from './fakes';
import { errorMessage, type ControlsView, type FiguresView, type StatusView } from './panel-views';
import { createAlltagPanel, type PanelActions, type PanelStore, type PanelView } from './panel';
import type { PanelTexts } from './panel-texts';
import { type Config } from './config';

/** A view that keeps what it was last told to show. */
class RecordingView implements PanelView {
  banner = false;
  settings = false;
  controls: ControlsView | null = null;
  status: StatusView | null = null;
  line = '';
  figures: FiguresView | null = null;
  revealed = 0;

  constructor(
    readonly texts: PanelTexts,
    readonly actions: PanelActions,
  ) {}

  showBanner(shown: boolean) {
    this.banner = shown;
  }
  showSettings(shown: boolean) {
    this.settings = shown;
  }
  showControls(controls: ControlsView) {
    this.controls = controls;
  }
  showStatus(status: StatusView) {
    this.status = status;
    this.line = status.line;
  }
  showStatusLine(text: string) {
    this.line = text;
  }
  showFigures(figures: FiguresView) {
    this.figures = figures;
  }
  revealBanner() {
    this.revealed += 1;
  }
}

class Store implements PanelStore {
  constructor(readonly items: Record<string, string> = {}) {}
  getItem(key: string) {
    return this.items[key] ?? null;
  }
  setItem(key: string, value: string) {
    this.items[key] = value;
  }
}

interface Setup {
  config?: Partial<Config>;
  platform?: string;
  store?: PanelStore | null;
  db?: FakeAlltagStore;
  layoutId?: string;
  service?: FakeService;
}

async function setup(options: Setup = {}) {
  const service = options.service ?? new FakeService(options.config, options.platform);
  const db = options.db ?? new FakeAlltagStore();
  const clock = new FakeClock();
  const store = options.store === undefined ? new Store() : options.store;
  const layout = { id: options.layoutId ?? 'qwertz-de' };
  const unload: Array<() => void> = [];
  const reports: string[] = [];
  let view!: RecordingView;
  const panel = await createAlltagPanel({
    bridge: service,
    store,
    db,
    layout: () => layoutById(layout.id),
    layoutId: () => layout.id,
    now: () => clock.now,
    every: clock.every,
    onUnload: (fn) => unload.push(fn),
    render: (texts, actions) => (view = new RecordingView(texts, actions)),
    report: (what, error) => reports.push(`${what}: ${errorMessage(error)}`),
  });
  await settle();
  return { panel, service, db, clock, store, view, layout, unload, reports };
}

const key = (code: string, t: number, shift = false): AlltagKeyEvent => ({
  kind: 'key',
  code,
  shift,
  altgr: false,
  caps: false,
  t,
});

/** Sends "a" (KeyA) `n` times, 200 ms apart, then a break. */
function typeAs(service: FakeService, n: number, code = 'KeyA', start = 0): void {
  for (let i = 0; i < n; i++) service.emit('alltag-key', key(code, start + i * 200));
  service.emit('alltag-key', { kind: 'break', t: start + n * 200 });
}

describe('creation', () => {
  it('reads configuration and status, loads the layout, subscribes, then writes the record and sends the tip once', async () => {
    const { service, db } = await setup({ layoutId: 'qwerty-us' });
    expect(service.log).toEqual([
      'alltag_config',
      'alltag_status',
      'listen alltag-key',
      'listen alltag-status',
      'alltag_set_tip null',
    ]);
    expect(db.log).toEqual(['load qwerty-us', 'save qwerty-us']);
  });

  it('fails when the service does not answer, so the page runs without it', async () => {
    const service = new FakeService();
    service.invoke = () => Promise.reject('Kanal geschlossen');
    await expect(
      createAlltagPanel({
        bridge: service,
        store: null,
        db: new FakeAlltagStore(),
        layout: () => layoutById('qwertz-de'),
        layoutId: () => 'qwertz-de',
        now: Date.now,
        every: () => undefined,
        onUnload: () => undefined,
        render: () => {
          throw new Error('not reached');
        },
        report: () => undefined,
      }),
    ).rejects.toBe('Kanal geschlossen');
  });
});

describe('consent and status', () => {
  it('first start without consent: banner, status, buttons and settings as the platform offers them', async () => {
    const { view } = await setup();
    expect(view.banner).toBe(true);
    expect(view.settings).toBe(true);
    expect(view.status).toEqual({
      line: 'Aus: Ohne deine Einwilligung wird nichts erfasst.',
      pause: { text: 'Pausieren', disabled: true },
      off: { text: 'Alltagsmodus einschalten', disabled: false },
    });
    expect(view.controls).toEqual({
      hints: 'perMinute',
      ueben: true,
      autostart: false,
      excluded: 'keepass.exe\nbitwarden.exe',
    });
  });

  it.each([
    { platform: 'windows', offered: true },
    { platform: 'linux', offered: true },
    { platform: 'macos', offered: false },
    { platform: '', offered: false },
  ])('platform "$platform": offered $offered', async ({ platform, offered }) => {
    const { view } = await setup({ platform });
    expect(view.banner).toBe(offered);
    expect(view.settings).toBe(offered);
    expect(view.status?.off.disabled).toBe(!offered);
    expect(view.status?.pause.disabled).toBe(true);
    if (!offered) expect(view.line).toBe('Der Alltagsmodus ist auf diesem System nicht verfügbar.');
    // The figures are there on every platform.
    expect(view.figures?.anschlaege).toBe('0');
  });

  it("unavailable here: the capture's own reason, and a consent stored elsewhere can be withdrawn", async () => {
    const reason = 'Der Alltagsmodus braucht eine X11-Sitzung. Wähle beim Anmelden eine Xorg-Sitzung.';
    const service = new FakeService({ consent: true, consentAt: '2025-01-01T00:00:00.000Z' }, 'unavailable');
    service.reason = reason;
    const { view } = await setup({ service });
    expect(view.line).toBe(reason);
    expect(view.status?.off).toEqual({ text: 'Alltagsmodus ausschalten', disabled: false });
    expect(view.status?.pause.disabled).toBe(true);
    await view.actions.switchOff();
    expect(service.config.consent).toBe(false);
    expect(view.status?.off.disabled).toBe(true);
  });

  it('consent sends consent, a fresh time stamp with milliseconds and no pause, everything else as held', async () => {
    const { view, service, store, clock } = await setup({ config: { paused: true, hints: 'off', autostart: true } });
    service.takeCommands();
    clock.advance(1234);
    await view.actions.consent();
    expect(service.config).toEqual({
      ...DEFAULT_CONFIG,
      consent: true,
      consentAt: '2025-03-14T09:26:54.823Z',
      paused: false,
      hints: 'off',
      autostart: true,
    });
    expect(service.takeCommands()).toEqual(['alltag_set_config', 'alltag_status']);
    expect((store as Store).items[ALLTAG_GEFRAGT_KEY]).toBe('1');
    expect(view.banner).toBe(false);
    expect(view.status?.off.text).toBe('Alltagsmodus ausschalten');
  });

  it('"Nicht jetzt" hides the banner for good; "Alltagsmodus einschalten" brings it back without consent', async () => {
    const store = new Store();
    const first = await setup({ store });
    first.view.actions.notNow();
    expect(first.view.banner).toBe(false);
    expect(store.items[ALLTAG_GEFRAGT_KEY]).toBe('1');

    const later = await setup({ store });
    expect(later.view.banner).toBe(false);
    later.service.takeCommands();
    await later.view.actions.switchOff();
    expect(later.view.banner).toBe(true);
    expect(later.view.revealed).toBe(1);
    expect(store.items[ALLTAG_GEFRAGT_KEY]).toBe('0');
    expect(later.service.takeCommands()).toEqual([]);
  });

  it('switching off with consent clears consent and its time, and keeps the pause', async () => {
    const { view, service } = await setup({
      config: { consent: true, consentAt: '2025-01-01T00:00:00.000Z', paused: true },
    });
    await view.actions.switchOff();
    expect(service.config).toMatchObject({ consent: false, consentAt: null, paused: true });
    expect(view.line).toBe('Aus: Ohne deine Einwilligung wird nichts erfasst.');
  });

  it('pause, hint mode, autostart and the list each change one field of the held configuration', async () => {
    const { view, service } = await setup({ config: { consent: true } });
    await view.actions.togglePause();
    expect(service.config.paused).toBe(true);
    expect(view.status?.pause.text).toBe('Fortsetzen');
    expect(view.line).toBe('Pausiert. Fortsetzen hier oder mit Strg+Alt+P.');
    await view.actions.setHints('every');
    await view.actions.setAutostart(true);
    await view.actions.saveList('notepad.exe\n\n  Notepad.exe \nnotepad.exe');
    expect(service.config).toEqual({
      ...DEFAULT_CONFIG,
      consent: true,
      paused: true,
      hints: 'every',
      autostart: true,
      excluded: ['notepad.exe', 'Notepad.exe'],
    });
    expect(view.controls).toEqual({
      hints: 'every',
      ueben: true,
      autostart: true,
      excluded: 'notepad.exe\nNotepad.exe',
    });
  });

  it.each([
    {
      name: 'the service error text',
      failure: 'Der Tastatur-Hook hat nicht geantwortet.',
      shown: 'Der Tastatur-Hook hat nicht geantwortet.',
    },
    { name: 'an error message', failure: new Error('Kanal geschlossen'), shown: 'Kanal geschlossen' },
  ])('a failed change re-reads the service and shows $name', async ({ failure, shown }) => {
    const { view, service } = await setup();
    service.takeCommands();
    service.failNextChange = failure;
    await view.actions.consent();
    expect(service.takeCommands()).toEqual(['alltag_set_config', 'alltag_config', 'alltag_status']);
    expect(view.line).toBe(`Alltagsmodus konnte nicht gestartet werden: ${shown}`);
    expect(view.status?.off.text).toBe('Alltagsmodus einschalten');
    // The failure text stays until the next status refresh.
    service.emit('alltag-status', null);
    await settle();
    expect(view.line).toBe('Aus: Ohne deine Einwilligung wird nichts erfasst.');
  });

  it('"alltag-status" re-reads configuration and status and refreshes only the status line and buttons', async () => {
    const { view, service } = await setup();
    service.takeCommands();
    service.config = { ...service.config, consent: true, hints: 'off' };
    service.lastApp = 'winword.exe';
    service.emit('alltag-status', null);
    await settle();
    expect(service.takeCommands()).toEqual(['alltag_config', 'alltag_status']);
    expect(view.line).toBe('Aktiv: übt in anderen Programmen mit. Zuletzt in winword.exe.');
    expect(view.controls?.hints).toBe('perMinute');
  });

  it('an unusable key store counts as empty and its failures change nothing', async () => {
    const broken: PanelStore = {
      getItem: () => {
        throw new Error('gesperrt');
      },
      setItem: () => {
        throw new Error('gesperrt');
      },
    };
    for (const store of [broken, null]) {
      const { view, panel } = await setup({ store });
      expect(view.banner).toBe(true);
      view.actions.notNow();
      view.actions.setUeben(false);
      expect(view.banner).toBe(true);
      expect(panel.focusFor(['a'])).toEqual([]);
    }
  });
});

describe('the Wayland route', () => {
  it('asks again every 2 s while the input source is not connected, and stops once it is', async () => {
    const { service, clock, view } = await setup({ platform: 'linux', config: { consent: true } });
    service.route = 'wayland';
    service.emit('alltag-status', null);
    await settle();
    expect(view.line).toMatch(/^Wartet auf die Eingabemethode/);
    service.takeCommands();
    service.route = 'ibus';
    clock.advance(2000);
    await settle();
    expect(view.line).toMatch(/^Aktiv über die Eingabequelle/);
    expect(service.takeCommands()).toEqual(['alltag_config', 'alltag_status']);
    clock.advance(2000 * 3);
    await settle();
    expect(service.takeCommands()).toEqual([]);
  });
});

describe('everyday keystrokes and saving', () => {
  it('analyses events as they arrive and writes at most once per 15 s, only when something changed', async () => {
    const { panel, service, db, clock, view } = await setup();
    db.takeLog();
    typeAs(service, 25);
    expect(db.records.get('qwertz-de')?.keys.a).toBeUndefined();
    clock.advance(14999);
    await settle();
    expect(db.takeLog()).toEqual([]);
    clock.advance(1);
    await settle();
    expect(db.takeLog()).toEqual(['save qwertz-de']);
    expect(db.records.get('qwertz-de')?.keys.a).toMatchObject({ hits: 25, errors: 0 });
    expect(view.figures?.anschlaege).toBe('25');
    clock.advance(15000 * 4);
    await settle();
    expect(db.takeLog()).toEqual([]);
    expect(panel.focusFor(['a', 's'])).toEqual(['a']);
  });

  it('sends the tip only when it changed', async () => {
    const { service, clock } = await setup();
    service.takeCommands();
    const rounds = [
      { code: 'KeyA', expected: ['alltag_set_tip "Achte auf das a"'] },
      { code: 'KeyA', expected: [] },
      // "d" with two replaced keystrokes is weaker than "a".
      { code: 'KeyD', corrections: 2, expected: ['alltag_set_tip "Achte auf das d"'] },
      { code: 'KeyD', expected: [] },
    ];
    let t = 0;
    for (const round of rounds) {
      for (let i = 0; i < (round.corrections ?? 0); i++) {
        service.emit('alltag-key', key('KeyX', (t += 100)));
        service.emit('alltag-key', { kind: 'backspace', t: (t += 100) });
        service.emit('alltag-key', key(round.code, (t += 100)));
      }
      typeAs(service, 25, round.code, (t += 3000));
      t += 25 * 200;
      clock.advance(15000);
      await settle();
      expect(service.takeCommands()).toEqual(round.expected);
    }
  });

  it('strokes that arrive while a save is written go with the next save', async () => {
    const { service, db, clock } = await setup();
    typeAs(service, 3);
    let finish!: () => void;
    const write = db.saveAlltag.bind(db);
    db.saveAlltag = (id, stats) => new Promise<void>((done) => (finish = done)).then(() => write(id, stats));
    clock.advance(15000);
    typeAs(service, 2, 'KeyS', 5000);
    finish();
    await settle();
    db.saveAlltag = write;
    expect(db.records.get('qwertz-de')?.keys.s).toBeUndefined();
    clock.advance(15000);
    await settle();
    expect(db.records.get('qwertz-de')?.keys.s).toMatchObject({ hits: 2 });
  });

  it.each([
    { name: 'an error', failure: new Error('Platte voll'), shown: 'Platte voll' },
    {
      name: 'a full quota',
      failure: new DOMException('quota', 'QuotaExceededError'),
      shown: 'Der Speicherplatz ist voll.',
    },
  ])('a failed save ($name) is shown and reported, and the next save tries again', async ({ failure, shown }) => {
    const { service, db, clock, reports, view } = await setup();
    typeAs(service, 3);
    db.failNextSave = failure;
    clock.advance(15000);
    await settle();
    expect(view.line).toBe(`Alltagsstatistik nicht gespeichert: ${shown}`);
    expect(reports).toHaveLength(1);
    // No new strokes: the held ones are written by the next periodic save all the same.
    clock.advance(15000);
    await settle();
    expect(db.records.get('qwertz-de')?.keys).toMatchObject({ a: { hits: 3 } });
    typeAs(service, 1, 'KeyS', 5000);
    clock.advance(15000);
    await settle();
    expect(db.records.get('qwertz-de')?.keys).toMatchObject({ a: { hits: 3 }, s: { hits: 1 } });
  });

  it('saves when the page is left', async () => {
    const { service, db, unload } = await setup();
    db.takeLog();
    typeAs(service, 2);
    for (const fn of unload) fn();
    await settle();
    expect(db.takeLog()).toEqual(['save qwertz-de']);
  });

  it('analyses with the layout current at each event and ignores payloads without a time', async () => {
    const { service, db, clock, layout } = await setup();
    service.emit('alltag-key', null);
    service.emit('alltag-key', { kind: 'key', code: 'KeyY' });
    service.emit('alltag-key', key('KeyY', 0));
    layout.id = 'qwerty-us';
    service.emit('alltag-key', { kind: 'break', t: 100 });
    clock.advance(15000);
    await settle();
    // "z" on the German board; the break that settles it already sees the US layout for its finger.
    expect(Object.keys(db.records.get('qwertz-de')!.keys)).toEqual(['z']);
  });
});

describe('focusFor', () => {
  it.each([
    { ueben: undefined, expected: ['k', 'a'] },
    { ueben: '1', expected: ['k', 'a'] },
    { ueben: 'ja', expected: ['k', 'a'] },
    { ueben: '0', expected: [] },
  ])('with tq.alltagUeben $ueben', async ({ ueben, expected }) => {
    const db = new FakeAlltagStore();
    db.records.set('qwertz-de', { keys: { k: stat(10, 10), a: stat(19, 1) }, bigrams: {}, fingers: {} });
    const store = new Store(ueben === undefined ? {} : { [ALLTAG_UEBEN_KEY]: ueben });
    const { panel, view } = await setup({ db, store });
    expect(panel.focusFor(['a', 's', 'k'])).toEqual(expected);
    expect(view.controls?.ueben).toBe(expected.length > 0);
  });

  it('follows the checkbox at the next exercise', async () => {
    const db = new FakeAlltagStore();
    db.records.set('qwertz-de', { keys: { k: stat(10, 10) }, bigrams: {}, fingers: {} });
    const { panel, view, service } = await setup({ db });
    service.takeCommands();
    view.actions.setUeben(false);
    expect(panel.focusFor(['k'])).toEqual([]);
    view.actions.setUeben(true);
    expect(panel.focusFor(['k'])).toEqual(['k']);
    expect(service.takeCommands()).toEqual([]);
  });
});

describe('setLayout and resetAlltag', () => {
  it('the same layout does nothing; another saves the old one first and starts the analysis afresh', async () => {
    const { panel, service, db, clock, layout } = await setup();
    db.takeLog();
    service.takeCommands();
    await panel.setLayout('qwertz-de');
    expect(db.takeLog()).toEqual([]);

    typeAs(service, 25);
    // An open keystroke at the switch is dropped with the analyser's state.
    service.emit('alltag-key', key('KeyS', 9000));
    layout.id = 'qwerty-us';
    await panel.setLayout('qwerty-us');
    expect(db.takeLog()).toEqual(['save qwertz-de', 'load qwerty-us']);
    service.emit('alltag-key', { kind: 'break', t: 9100 });
    clock.advance(15000);
    await settle();
    expect(db.takeLog()).toEqual([]);
    // The tip went out with the save before the switch; the new layout's follows its first strokes.
    expect(service.takeCommands()).toEqual(['alltag_set_tip "Achte auf das a"']);
  });

  it('resetAlltag forgets the statistics without touching the database and has the service reset', async () => {
    const { panel, service, db, clock, view } = await setup({ config: { consent: true, hints: 'off' } });
    typeAs(service, 30);
    clock.advance(15000);
    await settle();
    db.takeLog();
    service.takeCommands();
    typeAs(service, 3, 'KeyS', 9000);

    await panel.resetAlltag();
    expect(db.takeLog()).toEqual([]);
    expect(service.takeCommands()).toEqual(['alltag_reset', 'alltag_status']);
    expect(view.figures?.anschlaege).toBe('0');
    expect(view.controls?.hints).toBe('perMinute');
    expect(view.banner).toBe(true);
    clock.advance(15000);
    await settle();
    expect(db.takeLog()).toEqual([]);
    expect(panel.focusFor(['a'])).toEqual([]);
  });
});
