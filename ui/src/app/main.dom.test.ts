// @vitest-environment jsdom
import { IDBFactory } from 'fake-indexeddb';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { addStroke, initialTempo, keyForChar, layoutById } from '../core';
import type { Progress } from '../storage/db';
import { TastoraDb } from '../storage/db.dom';
import { startTrainer, type Trainer } from './main.dom';
import type { AlltagPanel } from '../page/desktop-bridge';
import { createAlltagPanel, type PanelFactory } from '../everyday/panel-host.dom';
import { ALLTAG_UEBEN_KEY, DAILY_KEY, MemoryStore, SETTINGS_KEY } from '../storage/settings';
import { PREPARED_KEY, type PreparedExercise } from './prepared';
import { FakeService } from '../everyday/fakes';

interface Options {
  stored?: Record<string, unknown>;
  db?: TastoraDb;
  createPanel?: PanelFactory;
  /** Installs a shell bridge, as the desktop program does. */
  inShell?: boolean;
  /** The bridge to install instead of one that answers nothing. */
  bridge?: object;
  /** The page store of an earlier page, as a reload finds it. */
  store?: MemoryStore;
}

function start(options: Options = {}) {
  document.body.innerHTML = '<div id="app"></div>';
  const store =
    options.store ?? new MemoryStore(options.stored ? { [SETTINGS_KEY]: JSON.stringify(options.stored) } : {});
  const scope = window as unknown as { __TASTORA__?: unknown };
  if (options.inShell)
    scope.__TASTORA__ = options.bridge ?? { invoke: async () => null, listen: () => () => undefined };
  else delete scope.__TASTORA__;
  const trainer = startTrainer({
    doc: document,
    win: window,
    store,
    db: options.db ?? new TastoraDb(new IDBFactory()),
    createPanel: options.createPanel ?? (async () => null),
    bench: null,
  });
  return { trainer, store };
}

const value = (id: string) => (document.getElementById(id) as HTMLInputElement).value;
const text = (id: string) => document.getElementById(id)!.textContent;
const keyChar = (code: string) => document.querySelector(`#kbd [data-code="${code}"] .key-char`)?.textContent;

function change(id: string, newValue: string): void {
  const el = document.getElementById(id) as HTMLSelectElement;
  el.value = newValue;
  el.dispatchEvent(new Event('change'));
}

afterEach(() => {
  vi.restoreAllMocks();
  delete (window as unknown as { __TASTORA__?: unknown }).__TASTORA__;
});

describe('start-up', () => {
  it('puts the stored choices into the controls, corrects the goal, then shows the layout and an exercise', async () => {
    const { trainer } = start({
      stored: {
        layoutId: 'qwerty-us',
        mode: 'system',
        language: 'en',
        stopOnError: false,
        lessonIndex: 2,
        dailyGoalMin: 20,
      },
    });
    expect([value('layout'), value('mode'), value('lang')]).toEqual(['qwerty-us', 'system', 'en']);
    expect((document.getElementById('stop') as HTMLInputElement).checked).toBe(false);
    expect(value('goalMin')).toBe('12');
    expect(trainer.settings.dailyGoalMin).toBe(12);
    await trainer.layoutReady;
    expect(keyChar('KeyY')).toBe('y');
    expect(value('lesson')).toBe('2');
    expect(document.getElementById('text')!.children.length).toBeGreaterThanOrEqual(120);
    expect(document.activeElement?.id).toBe('text');
    expect(text('weekCount')).toBe('0 Einheiten');
    expect(document.getElementById('programmBereich')!.childElementCount).toBe(0);
  });

  it('takes the stored progress of the layout as the trainer statistics', async () => {
    const db = new TastoraDb(new IDBFactory());
    await db.saveProgress(
      'qwertz-de',
      { keys: {}, bigrams: {}, fingers: {} },
      { e: initialTempo(12), n: initialTempo(30) },
    );
    const { trainer } = start({ db });
    await trainer.layoutReady;
    expect(trainer.practice.tempos).toEqual({ e: initialTempo(12), n: initialTempo(30) });
    expect(text('weak')).toBe('e · n');
  });

  it('stops after the first step when the database cannot be opened', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const broken = {
      open: () => {
        throw new Error('kein Speicher');
      },
    } as unknown as IDBFactory;
    const { trainer } = start({ db: new TastoraDb(broken) });
    await trainer.layoutReady;
    expect(document.getElementById('text')!.childElementCount).toBe(0);
    expect(document.getElementById('kbd')!.childElementCount).toBe(0);
    expect(error).toHaveBeenCalled();
  });
});

// A kill seconds after a pass keeps the pass's history entry (durable at once) and can lose the
// settings' move to the next lesson (written to disk later by the engine).
describe('the lesson at start-up after a stored run', () => {
  const now = Date.now();
  const run = (at: number, lessonIndex: number, layoutId = 'qwertz-de') => ({
    chars: 100,
    errors: 0,
    durationMs: 20_000,
    accuracy: 1,
    wpm: 60,
    at,
    layoutId,
    lessonIndex,
  });
  it.each([
    { why: 'a pass stored after the settings', stored: { lessonIndex: 3, savedAt: now - 9000 }, lesson: '4' },
    {
      why: 'a lesson chosen lower by hand after the pass',
      stored: { lessonIndex: 1, savedAt: now - 1000 },
      lesson: '1',
    },
    {
      why: 'another layout chosen after the pass',
      stored: { layoutId: 'qwerty-us', lessonIndex: 0, savedAt: now - 1000 },
      lesson: '0',
    },
    {
      why: 'the settings of another layout, saved before the pass',
      stored: { layoutId: 'qwerty-us', lessonIndex: 0, savedAt: now - 9000 },
      lesson: '0',
    },
    { why: 'a first pass whose settings were never stored', stored: undefined, lesson: '4' },
    { why: 'settings saved before they kept their time', stored: { lessonIndex: 1 }, lesson: '1' },
  ])('$why: lesson $lesson', async ({ stored, lesson }) => {
    const db = new TastoraDb(new IDBFactory());
    await db.addHistory(run(now - 20_000, 2));
    await db.addHistory(run(now - 5000, 4));
    const { trainer } = start({ db, stored });
    await trainer.layoutReady;
    expect(value('lesson')).toBe(lesson);
    expect(trainer.settings.lessonIndex).toBe(Number(lesson));
  });
});

describe('everyday panel', () => {
  const panel = (calls: string[]): AlltagPanel => ({
    focusFor: () => [],
    setLayout: (id) => void calls.push(`setLayout ${id}`),
    resetAlltag: async () => undefined,
  });

  it('is created inside the shell only, and switched to the new layout afterwards', async () => {
    const calls: string[] = [];
    const createPanel: PanelFactory = async (context) => {
      calls.push(`create ${context.layoutId()}`);
      return panel(calls);
    };
    const outside = start({ createPanel });
    await outside.trainer.layoutReady;
    expect(calls).toEqual([]);

    const inside = start({ createPanel, inShell: true });
    await inside.trainer.layoutReady;
    change('layout', 'qwerty-us');
    await inside.trainer.layoutReady;
    expect(calls).toEqual(['create qwertz-de', 'setLayout qwerty-us']);
  });

  it('a failing creation is logged, the trainer works on, and the next layout change tries again', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    let attempts = 0;
    const createPanel: PanelFactory = async () => {
      attempts += 1;
      throw new Error('Dienst fehlt');
    };
    const { trainer } = start({ createPanel, inShell: true });
    await trainer.layoutReady;
    expect(error).toHaveBeenCalledWith('Alltagsmodus nicht verfügbar', expect.any(Error));
    expect(document.getElementById('text')!.children.length).toBeGreaterThan(0);
    expect(keyChar('KeyY')).toBe('z');
    expect(trainer.practice.panel).toBeNull();
    change('layout', 'qwerty-us');
    await trainer.layoutReady;
    expect(attempts).toBe(2);
  });
});

describe('the everyday panel itself', () => {
  // The real panel against a fake service, with "f" weak in the stored everyday statistics.
  async function startWithPanel(ueben: string | null) {
    const db = new TastoraDb(new IDBFactory());
    await db.saveAlltag('qwertz-de', {
      keys: { f: { hits: 10, errors: 10, ewmaMs: null, confusions: {} } },
      bigrams: {},
      fingers: {},
    });
    const service = new FakeService({ consent: true });
    const offered: string[][] = [];
    const createPanel: PanelFactory = async (context) => {
      const panel = (await createAlltagPanel(context))!;
      const focusFor = panel.focusFor.bind(panel);
      panel.focusFor = (chars) => {
        offered.push(focusFor(chars));
        return offered[offered.length - 1];
      };
      return panel;
    };
    const started = start({ db, createPanel, inShell: true, bridge: service, stored: { lessonIndex: 0 } });
    if (ueben !== null) started.store.setItem(ALLTAG_UEBEN_KEY, ueben);
    await started.trainer.layoutReady;
    return { ...started, db, service, offered };
  }

  it.each([
    { ueben: null, offered: ['f'] },
    { ueben: '0', offered: [] },
  ])(
    'renders its cards and hands its weak keys to the exercise (tq.alltagUeben $ueben)',
    async ({ ueben, offered }) => {
      const started = await startWithPanel(ueben);
      expect(document.querySelector('#programmBereich .alltag #alltagStatus')?.textContent).toBe(
        'Aktiv: übt in anderen Programmen mit.',
      );
      expect(started.offered).toEqual([offered]);
    },
  );

  it('is reset by the wipe once the database is deleted', async () => {
    vi.spyOn(window, 'confirm').mockReturnValue(true);
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const { db, service } = await startWithPanel(null);
    // The save at the panel's creation runs on its own; its tip is the last thing it sends.
    await vi.waitFor(() => expect(service.log).toContain('alltag_set_tip "Achte auf das f"'));
    const deleteDatabase = db.deleteDatabase.bind(db);
    db.deleteDatabase = () => deleteDatabase().then(() => void service.log.push('database deleted'));
    service.log.length = 0;
    document.getElementById('wipe')!.click();
    await vi.waitFor(() => expect(service.log).toContain('alltag_status'));
    // The backup made just before the wipe comes first; this fake service has none to keep.
    expect(service.log.filter((c) => !c.startsWith('sicherung_'))).toEqual([
      'database deleted',
      'alltag_reset',
      'alltag_status',
    ]);
    expect(service.config.consent).toBe(false);
  });
});

describe('controls', () => {
  async function started(): Promise<{ trainer: Trainer; store: MemoryStore }> {
    const result = start({ stored: { lessonIndex: 3, extra: 'bleibt' } });
    await result.trainer.layoutReady;
    return result;
  }
  const stored = (store: MemoryStore) => JSON.parse(store.getItem(SETTINGS_KEY)!);

  it.each([
    { control: 'lang', to: 'en', lesson: 0 },
    { control: 'layout', to: 'qwerty-us', lesson: 0 },
    { control: 'mode', to: 'system', lesson: 3 },
    { control: 'lesson', to: '1', lesson: 1 },
  ])('a change of $control saves all five choices and starts a new exercise', async ({ control, to, lesson }) => {
    const { trainer, store } = await started();
    const before = trainer.practice.text;
    trainer.practice.lastKeyAt = 1; // a run in progress is discarded
    change(control, to);
    await trainer.layoutReady;
    expect(stored(store)).toMatchObject({ lessonIndex: lesson, extra: 'bleibt' });
    expect(
      stored(store)[{ lang: 'language', layout: 'layoutId', mode: 'mode', lesson: 'lessonIndex' }[control]!],
    ).toEqual(control === 'lesson' ? 1 : to);
    expect(trainer.practice.lastKeyAt).toBeNull();
    expect(trainer.practice.text).not.toBe(before);
    expect(value('lesson')).toBe(String(lesson));
  });

  // Only a lesson, layout or language choice may move the lesson; the others keep the index in memory
  // even when the selector does not show it (as between a pass and the next exercise).
  it.each([
    { control: 'mode', to: 'system', lesson: 4 },
    { control: 'stop', to: null, lesson: 4 },
    { control: 'lang', to: 'en', lesson: 0 },
  ])('a change of $control next to a selector behind the lesson index saves lesson $lesson', async (row) => {
    const { trainer, store } = await started();
    trainer.settings.lessonIndex = 4;
    if (row.to === null) {
      const box = document.getElementById(row.control) as HTMLInputElement;
      box.checked = !box.checked;
      box.dispatchEvent(new Event('change'));
    } else {
      change(row.control, row.to);
    }
    expect(stored(store).lessonIndex).toBe(row.lesson);
    expect(value('lesson')).toBe(String(row.lesson));
  });

  it('"Neuer Text" draws a new exercise without saving and puts the focus on the text', async () => {
    const { trainer, store } = await started();
    const before = trainer.practice.text;
    const saved = store.getItem(SETTINGS_KEY);
    (document.getElementById('restart') as HTMLButtonElement).focus();
    document.getElementById('restart')!.click();
    expect(trainer.practice.text).not.toBe(before);
    expect(store.getItem(SETTINGS_KEY)).toBe(saved);
    expect(document.activeElement?.id).toBe('text');
  });

  it('after quick layout changes the last chosen layout keeps its own progress', async () => {
    // The first load is held back until the second change has finished, as a slow disk might.
    const db = new TastoraDb(new IDBFactory());
    await db.saveProgress('qwertz-de', { keys: {}, bigrams: {}, fingers: {} }, { a: initialTempo(20) });
    await db.saveProgress('qwerty-us', { keys: {}, bigrams: {}, fingers: {} }, { q: initialTempo(40) });
    const { trainer } = start({ db });
    await trainer.layoutReady;
    let release!: () => void;
    const held = new Promise<void>((resolve) => (release = resolve));
    const load = db.loadProgress.bind(db);
    db.loadProgress = async (layoutId: string): Promise<Progress> => {
      const progress = await load(layoutId);
      if (layoutId === 'qwerty-us') await held;
      return progress;
    };
    change('layout', 'qwerty-us');
    const slow = trainer.layoutReady;
    change('layout', 'qwertz-de');
    await trainer.layoutReady;
    release();
    await slow;
    expect(trainer.settings.layoutId).toBe('qwertz-de');
    expect(trainer.practice.tempos).toEqual({ a: initialTempo(20) });
    expect(keyChar('KeyY')).toBe('z');
  });
});

describe('a run through the page', () => {
  /** Types the characters on the exercise text as key presses, `stepMs` apart on the page clock. */
  function typeOnPage(chars: string, clock: { now: number }, stepMs = 150): void {
    const target = document.getElementById('text')!;
    for (const char of chars) {
      const location = keyForChar(char, layoutById('qwertz-de'))!;
      clock.now += stepMs;
      target.dispatchEvent(
        new KeyboardEvent('keydown', {
          code: location.code,
          key: char,
          shiftKey: location.level === 'shift',
          bubbles: true,
          cancelable: true,
        }),
      );
    }
  }

  it('updates the summary without reading the history again and saves the day’s practice at its end', async () => {
    const clock = { now: 0 };
    vi.spyOn(window.performance, 'now').mockImplementation(() => clock.now);
    const db = new TastoraDb(new IDBFactory());
    const load = vi.spyOn(db, 'loadHistory');
    const { trainer, store } = start({ db });
    await trainer.layoutReady;
    expect(text('weekCount')).toBe('0 Einheiten');
    typeOnPage(trainer.practice.text, clock);
    await trainer.practice.finishing;
    expect(text('weekCount')).toBe('1 Einheiten');
    const [entry] = (await db.loadHistory()) as { wpm: number }[];
    expect(text('bestWpm')).toBe(`${Math.round(entry.wpm)} WPM`);
    // The summary's one read at start-up, then this test's own.
    expect(load).toHaveBeenCalledTimes(2);
    const day = Object.values(JSON.parse(store.getItem(DAILY_KEY)!).days as Record<string, number>);
    expect(day).toEqual([trainer.daily.practisedToday()]);
    expect(trainer.daily.unsaved).toBe(false);
  });

  it('a pass whose settings save is lost with the page starts the next page on the next lesson', async () => {
    const clock = { now: 0 };
    vi.spyOn(window.performance, 'now').mockImplementation(() => clock.now);
    const db = new TastoraDb(new IDBFactory());
    const first = start({ db, stored: { lessonIndex: 2, savedAt: Date.now() - 60_000 } });
    const before = first.store.getItem(SETTINGS_KEY)!;
    await first.trainer.layoutReady;
    typeOnPage(first.trainer.practice.text, clock);
    await first.trainer.practice.finishing;
    expect(first.trainer.settings.lessonIndex).toBe(3);
    // The kill: the history entry stays, the settings on disk are still those from before the run.
    const next = start({ db, stored: JSON.parse(before) });
    await next.trainer.layoutReady;
    expect(value('lesson')).toBe('3');
  });

  it('a reload after a run draws the exercise kept at its end at once, and it types through on the stored statistics', async () => {
    const clock = { now: 0 };
    vi.spyOn(window.performance, 'now').mockImplementation(() => clock.now);
    const db = new TastoraDb(new IDBFactory());
    const first = start({ db });
    await first.trainer.layoutReady;
    typeOnPage(first.trainer.practice.text, clock);
    await first.trainer.practice.finishing;
    const kept = JSON.parse(first.store.getItem(PREPARED_KEY)!) as PreparedExercise;
    expect(kept.lessonIndex).toBe(first.trainer.settings.lessonIndex);

    const load = vi.spyOn(db, 'loadProgress');
    const next = start({ db, store: first.store });
    // Drawn by start-up itself, before the database was asked for anything it must wait for.
    expect(next.trainer.practice.text).toBe(kept.text);
    expect([value('lesson'), text('new'), text('target'), text('weak')]).toEqual([
      String(kept.lessonIndex),
      kept.newText,
      kept.target,
      kept.weak,
    ]);
    expect(keyChar('KeyY')).toBe('z');
    expect(document.activeElement?.id).toBe('text');
    expect(performance.getEntriesByName('tastora:first-exercise').length).toBeGreaterThan(0);
    typeOnPage(kept.text.slice(0, 4), clock);
    const stored = await load.mock.results[0].value;
    await next.trainer.layoutReady;
    expect(next.trainer.practice.text).toBe(kept.text);
    expect(next.trainer.practice.stats).toEqual(next.trainer.practice.strokes.reduce(addStroke, stored.stats));
    expect(text('target')).toBe(kept.target);
    typeOnPage(kept.text.slice(4), clock);
    await next.trainer.practice.finishing;
    expect((await db.loadHistory()).length).toBe(2);
  });

  it('a kept exercise of the lesson a lost save left behind gives way to one of the lesson caught up', async () => {
    const clock = { now: 0 };
    vi.spyOn(window.performance, 'now').mockImplementation(() => clock.now);
    const db = new TastoraDb(new IDBFactory());
    const first = start({ db, stored: { lessonIndex: 2, savedAt: Date.now() - 60_000 } });
    await first.trainer.layoutReady;
    first.trainer.practice.keepNext();
    const before = first.store.toObject();
    typeOnPage(first.trainer.practice.text, clock);
    await first.trainer.practice.finishing;
    // The kill: the history entry stays, the page store is still the one from before the run.
    const next = start({ db, store: new MemoryStore(before) });
    const kept = next.trainer.practice.text;
    expect(kept).toBe((JSON.parse(before[PREPARED_KEY]) as PreparedExercise).text);
    await next.trainer.layoutReady;
    expect(value('lesson')).toBe('3');
    expect(next.trainer.practice.text).not.toBe(kept);
  });

  it('a reload that finds the runs gone takes the kept exercise off before the restore offer, and the next one comes from the empty store', async () => {
    const clock = { now: 0 };
    vi.spyOn(window.performance, 'now').mockImplementation(() => clock.now);
    const first = start();
    await first.trainer.layoutReady;
    typeOnPage(first.trainer.practice.text, clock);
    await first.trainer.practice.finishing;
    const kept = JSON.parse(first.store.getItem(PREPARED_KEY)!) as PreparedExercise;
    expect(kept.afterRuns).toBe(true);

    // The database is lost (a new, empty one); the program still holds a backup with the runs.
    const backup = {
      name: 'b.json',
      madeAt: '2026-12-13T10:00:00Z',
      kind: 'daily',
      runs: 1,
      layouts: 1,
      size: 900,
      damaged: false,
    };
    const bridge = {
      invoke: async (command: string) =>
        command === 'sicherung_list' ? [backup] : command === 'sicherung_begin' ? { id: 1 } : null,
      listen: () => () => undefined,
    };
    // A wipe in an earlier test of this window left its mark for "the reload after it".
    window.sessionStorage.clear();
    const next = start({ store: first.store, inShell: true, bridge });
    expect(next.trainer.practice.text).toBe(kept.text);
    await vi.waitFor(() => expect(document.getElementById('sicherungWiederherstellen')).not.toBeNull(), 5000);
    expect(next.trainer.practice.text).toBe('');
    expect(document.getElementById('text')!.children.length).toBe(0);
    expect(next.store.getItem(PREPARED_KEY)).toBeNull();
    // The same clock would give the same text again: the state alone decides.
    clock.now += 1000;
    document.getElementById('sicherungNeu')!.click();
    await next.trainer.layoutReady;
    expect(next.trainer.practice.text.length).toBeGreaterThanOrEqual(120);
    expect(next.trainer.practice.text).not.toBe(kept.text);
    expect(next.trainer.practice.current?.afterRuns).toBe(false);
  });

  it('a wipe removes the practice time still waiting for its save for good', async () => {
    const clock = { now: 0 };
    vi.spyOn(window.performance, 'now').mockImplementation(() => clock.now);
    vi.spyOn(window, 'confirm').mockReturnValue(true);
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const { trainer, store } = start({ stored: { lessonIndex: 0 } });
    await trainer.layoutReady;
    typeOnPage(trainer.practice.text.slice(0, 5), clock);
    expect(trainer.daily.unsaved).toBe(true);
    document.getElementById('wipe')!.click();
    await vi.waitFor(() => expect(store.getItem(SETTINGS_KEY)).toBeNull());
    window.dispatchEvent(new Event('pagehide'));
    expect(store.getItem(DAILY_KEY)).toBeNull();
    expect(store.getItem(PREPARED_KEY)).toBeNull();
  });
});
