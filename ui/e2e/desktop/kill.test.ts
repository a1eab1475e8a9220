// The real program killed with SIGKILL at random moments, fifty times over one home, with a fixed
// seed: while a key is typed, right after a run's last key while its saves run, during an import,
// during a wipe, and while alltag.json is written. Every restart doubles as the check of the kill
// before it: the database opens, every stored record is whole, no finished run is lost beyond the
// one whose saves were cut off, and alltag.json holds the old or the new text.
import { existsSync, readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { makeRng } from '../../src/core/random';
import { readStores, writeStores } from '../in-page';
import {
  assertBuilt,
  attach,
  configFile,
  DEFAULT_CONFIG,
  exerciseText,
  invoke,
  launch,
  makeHome,
  removeHome,
  startDisplay,
  typeText,
  waitForExercise,
  type Attached,
  type Display,
  type Run,
} from './program';

// TASTORA_KILLS=n kills n times (CI runs a short series; the full fifty on request).
const KILLS = Number(process.env.TASTORA_KILLS ?? 0);
const SEED = 20_251_213;

type Action = 'key' | 'runEnd' | 'import' | 'wipe' | 'config';
// Run ends weigh most: the cut-off saves are where a half-written record would show.
// TASTORA_KILLS_WITHOUT_IMPORT=1 (CI) leaves the import out: kills in the seconds around an import
// can make the engine throw its whole store away (see the test at the end), which would fail CI at
// random for no fault of the page's.
const ACTIONS: readonly Action[] = (
  ['key', 'runEnd', 'runEnd', 'runEnd', 'import', 'wipe', 'config', 'config'] as const
).filter((action) => action !== 'import' || process.env.TASTORA_KILLS_WITHOUT_IMPORT !== '1');

let display: Display;
let home: string;

beforeAll(async () => {
  assertBuilt();
  display = await startDisplay();
  home = makeHome();
});
afterAll(async () => {
  await display?.stop();
  if (home) removeHome(home);
});

const sleep = (ms: number) => new Promise((done) => setTimeout(done, ms));

interface Stored {
  progress: Record<string, unknown>[];
  history: Record<string, unknown>[];
  alltag: Record<string, unknown>[];
  settings: string | null;
}

async function readState(app: Attached): Promise<Stored> {
  const stores = (await app.page.evaluate(readStores, ['progress', 'history', 'alltag'])) as Omit<Stored, 'settings'>;
  const settings = await app.page.evaluate(() => localStorage.getItem('tq.settings'));
  return { ...stores, settings };
}

// Shapes of the stored records: a half-written record would miss fields or carry wrong types.
const isInt = (v: unknown) => Number.isInteger(v);
const isNum = (v: unknown) => typeof v === 'number' && Number.isFinite(v);
const isMap = (v: unknown, each: (value: unknown) => boolean) =>
  typeof v === 'object' && v !== null && !Array.isArray(v) && Object.values(v).every(each);
const isKeyStat = (v: unknown) =>
  isMap(v, () => true) &&
  isInt((v as Record<string, unknown>).hits) &&
  isInt((v as Record<string, unknown>).errors) &&
  // null until a key's first timed stroke (a key met only as a run's first character).
  ((v as Record<string, unknown>).ewmaMs === null || isNum((v as Record<string, unknown>).ewmaMs)) &&
  isMap((v as Record<string, unknown>).confusions, isInt);
const isTempo = (v: unknown) =>
  isMap(v, () => true) &&
  isNum((v as Record<string, unknown>).targetWpm) &&
  isInt((v as Record<string, unknown>).stableRuns);

function damaged(state: Stored): string[] {
  const faults: string[] = [];
  for (const r of state.progress) {
    const whole =
      r.schema === 2 &&
      typeof r.layoutId === 'string' &&
      isMap(r.keys, isKeyStat) &&
      isMap(r.bigrams, isKeyStat) &&
      isMap(r.fingers, isKeyStat) &&
      isMap(r.keyTempo, isTempo);
    if (!whole) faults.push(`progress ${JSON.stringify(r).slice(0, 120)}`);
  }
  for (const r of state.alltag) {
    const whole =
      typeof r.layoutId === 'string' &&
      isInt(r.updatedAt) &&
      isMap(r.keys, isKeyStat) &&
      isMap(r.bigrams, isKeyStat) &&
      isMap(r.fingers, isKeyStat);
    if (!whole) faults.push(`alltag ${JSON.stringify(r).slice(0, 120)}`);
  }
  for (const r of state.history) {
    const whole =
      ['chars', 'errors', 'at', 'lessonIndex'].every((k) => isInt(r[k])) &&
      ['durationMs', 'accuracy', 'wpm'].every((k) => isNum(r[k])) &&
      typeof r.layoutId === 'string';
    if (!whole) faults.push(`history ${JSON.stringify(r).slice(0, 120)}`);
  }
  if (state.settings !== null) {
    try {
      JSON.parse(state.settings);
    } catch {
      faults.push(`settings ${state.settings}`);
    }
  }
  return faults;
}

function readConfigText(): string | null {
  try {
    return readFileSync(configFile(home), 'utf8');
  } catch {
    return null;
  }
}

/** An export file of a few hundred runs, big enough that its import takes a while. */
function exportFile(runs: number): string {
  const stat = { hits: 9, errors: 1, ewmaMs: 190.5, confusions: { s: 1 } };
  return JSON.stringify({
    format: 'tastora-export',
    version: 1,
    dbVersion: 3,
    exportedAt: '2025-03-03T09:00:00.000Z',
    settings: { lessonIndex: 4 },
    progress: [
      { schema: 2, layoutId: 'qwertz-de', keys: { a: stat }, bigrams: {}, fingers: { L5: stat }, keyTempo: {} },
    ],
    history: Array.from({ length: runs }, (_, i) => ({
      chars: 100,
      errors: 2,
      durationMs: 30_000 + i,
      accuracy: 0.98,
      wpm: 40,
      at: 1_740_992_400_000 + i,
      layoutId: 'qwertz-de',
      lessonIndex: 4,
    })),
    alltag: [],
  });
}
const IMPORT_RUNS = 400;
/** Time the engine takes, after a restart, to put a cut-off import right; with room to spare. */
const RECOVERY_MS = 3000;

interface Expectation {
  /** History counts the restart may find. */
  history: number[];
  /** The text alltag.json held before (null: absent); the other text it may hold is `newConfig`'s. */
  config: string | null;
  newConfig?: Record<string, unknown>;
  /** The lowest lesson index the page may start with on the German layout. */
  lessonAtLeast: number;
  /** A passed run whose history entry is stored must have moved the lesson on to this one. */
  lessonWithRun?: { count: number; lesson: number };
}

/** alltag.json after a kill: the old text, or the whole new configuration. */
function configAsExpected(text: string | null, expected: Expectation): boolean {
  if (text === expected.config) return true;
  if (text === null || !expected.newConfig) return false;
  try {
    return JSON.stringify(JSON.parse(text)) === JSON.stringify(expected.newConfig);
  } catch {
    return false;
  }
}

async function kill(run: Run, app: Attached): Promise<void> {
  run.child.kill('SIGKILL');
  await run.exited;
  await app.detach().catch(() => {});
}

describe.skipIf(KILLS === 0)('killed at any moment', () => {
  it(`keeps every stored record whole over ${KILLS} kills at random points`, { timeout: 600_000 }, async () => {
    const rng = makeRng(SEED);
    const pick = (n: number) => Math.floor(rng() * n);
    const env = { TASTORA_AUTO_CONFIRM: '1' };
    let expected: Expectation = { history: [0], config: null, lessonAtLeast: 0 };
    const tally: Record<Action, number> = { key: 0, runEnd: 0, import: 0, wipe: 0, config: 0 };
    const lost: string[] = [];
    let lastAction: Action | null = null;
    const started = Date.now();

    for (let cycle = 0; cycle <= KILLS; cycle++) {
      const t0 = Date.now();
      const run = await launch(display, home, { env });
      const app = await attach(run);
      // The program answers its questions itself (TASTORA_AUTO_CONFIRM); a listener keeps the
      // protocol client from answering them too.
      app.page.on('dialog', () => {});
      if (process.env.TASTORA_KILL_LOG) console.log(`cycle ${cycle} attached after ${Date.now() - t0} ms`);
      const state = await readState(app);
      const where = `nach Abbruch ${cycle} (${JSON.stringify(expected)})`;
      expect(damaged(state).join('\n'), where).toBe('');
      expect(expected.history, `${where}: ${state.history.length} Übungen`).toContain(state.history.length);
      expect(configAsExpected(readConfigText(), expected), `${where}: ${readConfigText()}`).toBe(true);
      const lesson = Number(await app.page.inputValue('#lesson'));
      expect(lesson, `${where}: Lektion`).toBeGreaterThanOrEqual(expected.lessonAtLeast);
      // The settings reach the disk seconds after the pass's history entry; a stored pass must
      // still have moved the lesson on.
      if (expected.lessonWithRun && state.history.length > expected.lessonWithRun.count) {
        expect(lesson, `${where}: Lektion nach gespeichertem Bestehen`).toBeGreaterThanOrEqual(
          expected.lessonWithRun.lesson,
        );
      }
      if (expected.history.length === 2 && state.history.length === expected.history[0] && lastAction === 'runEnd') {
        lost.push(`Abbruch ${cycle}`);
      }
      if (cycle === KILLS) {
        await run.stop();
        await app.detach().catch(() => {});
        break;
      }

      // A kill in the first second after an import was cut off can lose the whole database while
      // the engine recovers (see the test below); the series leaves that recovery alone. It makes
      // the loss rarer, not impossible: one full series lost the store two kills after an import.
      if (lastAction === 'import') await sleep(RECOVERY_MS);

      const count = state.history.length;
      const config = readConfigText();
      const action = ACTIONS[pick(ACTIONS.length)];
      lastAction = action;
      tally[action] += 1;
      if (process.env.TASTORA_KILL_LOG) console.log(`cycle ${cycle}: ${action}`);
      expected = { history: [count], config, lessonAtLeast: lesson };
      const text = await exerciseText(app.page);
      if (action === 'key') {
        // Killed while keys go in: the kill lands between or inside key events.
        const typing = typeText(app.session, text.slice(0, 5 + pick(text.length - 10))).catch(() => {});
        await sleep(pick(400));
        await kill(run, app);
        // The key presses in flight are not awaited: a send over the dropped connection may never settle.
        void typing;
      } else if (action === 'runEnd') {
        const lastLesson = await app.page.evaluate(
          () => (document.getElementById('lesson') as HTMLSelectElement).options.length - 1,
        );
        await typeText(app.session, text);
        const passed = (await app.page.textContent('#result'))?.startsWith('Bestanden') ?? false;
        await sleep(pick(60));
        await kill(run, app);
        // The finished run may be lost with its saves; none before it.
        expected.history = [count, count + 1];
        if (passed && lesson < lastLesson) expected.lessonWithRun = { count, lesson: lesson + 1 };
      } else if (action === 'import') {
        await app.page.setInputFiles('#import', {
          name: 'tastora-export.json',
          mimeType: 'application/json',
          buffer: Buffer.from(exportFile(IMPORT_RUNS)),
        });
        await sleep(pick(300));
        await kill(run, app);
        expected.history = [count, IMPORT_RUNS];
        expected.lessonAtLeast = 0;
      } else if (action === 'wipe') {
        await app.page.evaluate(() => document.getElementById('wipe')!.click());
        await sleep(pick(150));
        await kill(run, app);
        expected.history = [count, 0];
        expected.lessonAtLeast = 0;
        expected.newConfig = DEFAULT_CONFIG;
      } else {
        const hints = ['every', 'perMinute', 'off'][cycle % 3];
        const current = (await invoke(app.page, 'alltag_config')).value as Record<string, unknown>;
        const change = invoke(app.page, 'alltag_set_config', { config: { ...current, hints } }).catch(() => {});
        await sleep(pick(20));
        await kill(run, app);
        void change;
        expected.newConfig = { ...current, hints };
      }
    }
    console.log(
      `Abbruchserie: ${KILLS} Abbrüche in ${Math.round((Date.now() - started) / 1000)} s, ${JSON.stringify(tally)}; ` +
        `beendete Übung mit ihren Speicherungen abgeschnitten: ${lost.length ? lost.join(', ') : 'nie'}`,
    );
  });
});

// An import cut off by a kill, then a second kill within the first second after the restart, while
// the engine is still putting the cut-off import right: the restart after it has found the whole
// database gone (the engine's store created anew, every record lost). Not the page's doing; it
// runs when asked for (TASTORA_IMPORT_KILLS=n tries) to see whether a newer engine still does it.
const IMPORT_KILLS = Number(process.env.TASTORA_IMPORT_KILLS ?? 0);

/**
 * Attaches to a restarted program and, where the engine lost the store and the page offers the
 * program's backup instead of an exercise, restores it. True when it restored.
 */
async function attachRestoring(run: Run): Promise<{ app: Attached; restored: boolean }> {
  const app = await attach(run, { exercise: false });
  app.page.on('dialog', () => {});
  const offered = await app.page
    .waitForFunction(
      () => {
        if (document.getElementById('sicherungFrage')) return 'offer';
        const text = document.getElementById('text');
        return text !== null && text.children.length > 0 && document.activeElement === text ? 'exercise' : false;
      },
      undefined,
      { polling: 20, timeout: 20_000 },
    )
    .then((handle) => handle.jsonValue());
  if (offered !== 'offer') return { app, restored: false };
  await app.page.click('#sicherungWiederherstellen');
  await app.page.waitForFunction(() => !document.getElementById('sicherungFrage'), undefined, { timeout: 20_000 });
  await waitForExercise(app.page);
  return { app, restored: true };
}

/** Waits until the page's backup before an import is on the disk: the import starts right after it. */
async function backupBeforeImport(tryHome: string): Promise<void> {
  const folder = join(tryHome, '.config/tastora/Sicherungen');
  for (let waited = 0; waited < 20_000; waited += 10) {
    if (existsSync(folder) && readdirSync(folder).some((name) => name.endsWith('-vor-import.json'))) return;
    await sleep(10);
  }
  throw new Error('keine Sicherung vor dem Import');
}

describe.skipIf(IMPORT_KILLS === 0)('an import cut off, then killed again while the engine recovers', () => {
  it(`keeps the runs from before the import (${IMPORT_KILLS} tries)`, { timeout: 60_000 * IMPORT_KILLS }, async () => {
    const rng = makeRng(SEED);
    const env = { TASTORA_AUTO_CONFIRM: '1' };
    const runs = [1, 2].map((i) => ({
      chars: 100,
      errors: 0,
      durationMs: 20_000,
      accuracy: 1,
      wpm: 50,
      at: Date.now() - i * 1000,
      layoutId: 'qwertz-de',
      lessonIndex: 0,
    }));
    const outcomes: string[] = [];
    for (let attempt = 0; attempt < IMPORT_KILLS; attempt++) {
      const tryHome = makeHome();
      try {
        let run = await launch(display, tryHome, { env });
        const app = await attach(run);
        app.page.on('dialog', () => {});
        await app.page.evaluate(writeStores, { history: runs });
        // Both runs on disk for sure before the import starts.
        await sleep(6000);
        await app.page.setInputFiles('#import', {
          name: 'tastora-export.json',
          mimeType: 'application/json',
          buffer: Buffer.from(exportFile(IMPORT_RUNS)),
        });
        // Early in the import's transaction, before its commit (about 70 ms in on this machine); the
        // transaction starts once the backup before it is written.
        await backupBeforeImport(tryHome);
        await sleep(30);
        await kill(run, app);
        run = await launch(display, tryHome, { env });
        let restarted = await attachRestoring(run);
        const between = ((await restarted.app.page.evaluate(readStores, ['history'])) as { history: unknown[] }).history
          .length;
        const afterMs = Math.floor(rng() * 600);
        await sleep(afterMs);
        await kill(run, restarted.app);
        run = await launch(display, tryHome, { env });
        restarted = await attachRestoring(run);
        const after = ((await restarted.app.page.evaluate(readStores, ['history'])) as { history: unknown[] }).history
          .length;
        await run.stop();
        await restarted.app.detach().catch(() => {});
        outcomes.push(`${between}→${after} (${afterMs} ms)${restarted.restored ? ' wiederhergestellt' : ''}`);
      } finally {
        removeHome(tryHome);
      }
    }
    console.log(`Import abgebrochen, dann erneut abgebrochen: ${outcomes.join(', ')}`);
    // After a loss the backup from just before the import brings the two runs back.
    for (const outcome of outcomes) expect(outcome).toMatch(/^(2→2|400→400) |^(2|400)→2 .* wiederhergestellt$/);
  });
});
