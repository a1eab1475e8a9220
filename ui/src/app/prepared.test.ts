import { describe, expect, it } from 'vitest';
import { defaultSettings, MemoryStore, SETTINGS_KEY, type Settings } from '../storage/settings';
import {
  keepsPrepared,
  PREPARED_KEY,
  readPrepared,
  writePrepared,
  type AnsweredStart,
  type PreparedExercise,
} from './prepared';
import { guardDataCardStore } from './startup';
import type { DailyGoal } from './daily';

const settings: Settings = { ...defaultSettings(), layoutId: 'qwerty-us', language: 'en', lessonIndex: 2 };

const prepared: PreparedExercise = {
  format: 1,
  layoutId: 'qwerty-us',
  language: 'en',
  lessonIndex: 2,
  lessons: ['1: a s d f g h j k l ;', '2: e t', '3: o i'],
  newText: 'o i',
  focus: [],
  seed: 1234.5,
  text: 'dot tie',
  target: '25',
  weak: '–',
  afterRuns: true,
};

const stored = (value: unknown) => new MemoryStore({ [PREPARED_KEY]: JSON.stringify(value) });

describe('the exercise kept for the next start', () => {
  it('is read back when it was made for the layout, language and lesson of the settings', () => {
    const store = new MemoryStore();
    writePrepared(store, prepared);
    expect(readPrepared(store, settings)).toEqual(prepared);
  });

  // Every one of these starts the way a page without a kept exercise does.
  it.each<{ name: string; store: MemoryStore | null; settings?: Partial<Settings> }>([
    { name: 'first start (nothing stored)', store: new MemoryStore() },
    { name: 'no storage at all', store: null },
    { name: 'another layout', store: stored(prepared), settings: { layoutId: 'qwertz-de' } },
    { name: 'another language', store: stored(prepared), settings: { language: 'de' } },
    { name: 'a lesson chosen by hand', store: stored(prepared), settings: { lessonIndex: 1 } },
    { name: 'text that is not JSON', store: new MemoryStore({ [PREPARED_KEY]: '{"format":1,' }) },
    { name: 'a JSON null', store: stored(null) },
    { name: 'a list', store: stored([prepared]) },
    { name: 'another format', store: stored({ ...prepared, format: 2 }) },
    { name: 'no text', store: stored({ ...prepared, text: '' }) },
    { name: 'a text no exercise has', store: stored({ ...prepared, text: 'x'.repeat(5000) }) },
    {
      name: 'a lesson beyond its own plan',
      store: stored({ ...prepared, lessonIndex: 3 }),
      settings: { lessonIndex: 3 },
    },
    { name: 'a fractional lesson', store: stored({ ...prepared, lessonIndex: 1.5 }), settings: { lessonIndex: 1.5 } },
    { name: 'a seed that is no number', store: stored({ ...prepared, seed: '1234' }) },
    { name: 'focus that is not a list of characters', store: stored({ ...prepared, focus: [1] }) },
    { name: 'a missing figure', store: stored({ ...prepared, target: undefined }) },
    { name: 'no word whether it was made after runs', store: stored({ ...prepared, afterRuns: undefined }) },
  ])('is not used: $name', ({ store, settings: changed }) => {
    expect(readPrepared(store, { ...settings, ...changed })).toBeNull();
  });

  // Once the database has answered: the exercise on screen stays, or the page makes a new one.
  const answered: AnsweredStart = {
    layoutId: 'qwerty-us',
    lessonIndex: 2,
    onScreen: true,
    planMatches: true,
    storedRuns: true,
  };
  it.each<{ name: string; start?: Partial<AnsweredStart>; kept?: Partial<PreparedExercise>; stays: boolean }>([
    { name: 'the store holds the runs it was made from', stays: true },
    {
      name: 'made before any run, and the store has none yet',
      kept: { afterRuns: false },
      start: { storedRuns: false },
      stays: true,
    },
    {
      name: 'made after runs the store no longer holds (lost data, a restore offer)',
      start: { storedRuns: false },
      stays: false,
    },
    { name: 'a lost save moved the lesson on', start: { lessonIndex: 3 }, stays: false },
    { name: 'another exercise was asked for meanwhile', start: { onScreen: false }, stays: false },
    { name: 'the layout was changed meanwhile', start: { layoutId: 'qwertz-de' }, stays: false },
    { name: 'the lesson plan differs from the one it was drawn with', start: { planMatches: false }, stays: false },
  ])('once the database answered: $name → stays $stays', ({ start, kept, stays }) => {
    expect(keepsPrepared({ ...prepared, ...kept }, { ...answered, ...start })).toBe(stays);
  });

  it('is dropped when the store refuses it, so that an older one cannot be shown', () => {
    const store = stored(prepared);
    store.setItem = () => {
      throw new DOMException('voll', 'QuotaExceededError');
    };
    writePrepared(store, { ...prepared, text: 'newer' });
    expect(store.getItem(PREPARED_KEY)).toBeNull();
  });
});

describe('the store the data card works through', () => {
  const daily = () => {
    const calls: string[] = [];
    return { calls, goal: { discardUnsaved: () => calls.push('discard') } as unknown as DailyGoal };
  };

  it.each([
    { name: 'an import (the settings written)', act: (s: MemoryStore) => s.setItem(SETTINGS_KEY, '{}'), discards: [] },
    { name: 'a wipe (page keys removed)', act: (s: MemoryStore) => s.removeItem(SETTINGS_KEY), discards: ['discard'] },
  ])('after $name forgets the kept exercise and keeps none from then on', ({ act, discards }) => {
    const store = stored(prepared);
    const { calls, goal } = daily();
    const guarded = guardDataCardStore(store, goal);
    expect(guarded.dataReplaced()).toBe(false);
    act(guarded.store as MemoryStore);
    expect(store.getItem(PREPARED_KEY)).toBeNull();
    expect(guarded.dataReplaced()).toBe(true);
    expect(calls).toEqual(discards);
  });

  it('reads and writes other keys through unchanged', () => {
    const store = stored(prepared);
    const guarded = guardDataCardStore(store, daily().goal).store;
    guarded.setItem('tq.daily', '{}');
    expect([guarded.getItem('tq.daily'), guarded.length, guarded.key(0)]).toEqual(['{}', 2, PREPARED_KEY]);
    expect(store.getItem(PREPARED_KEY)).not.toBeNull();
  });
});
