import { describe, expect, it } from 'vitest';
import {
  MemoryStore,
  SETTINGS_KEY,
  defaultSettings,
  loadSettings,
  mergeSettings,
  saveSettings,
  validateGoal,
  type KeyValueStore,
} from './settings';

const defaults = defaultSettings();

describe('loadSettings', () => {
  const cases: { name: string; stored: string | null; expected: Record<string, unknown> }[] = [
    { name: 'no stored key', stored: null, expected: defaults },
    { name: 'only a lesson index', stored: '{"lessonIndex":4}', expected: { ...defaults, lessonIndex: 4 } },
    { name: 'text that is not JSON', stored: '{broken', expected: defaults },
    { name: 'JSON null', stored: 'null', expected: defaults },
    { name: 'a JSON list', stored: '[1,2]', expected: defaults },
    { name: 'a JSON number', stored: '7', expected: defaults },
    {
      name: 'all fields valid and one extra',
      stored:
        '{"layoutId":"qwerty-us","mode":"system","language":"en","stopOnError":false,"lessonIndex":9,"dailyGoalMin":15,"colour":"x"}',
      expected: {
        ...defaults,
        layoutId: 'qwerty-us',
        mode: 'system',
        language: 'en',
        stopOnError: false,
        lessonIndex: 9,
        dailyGoalMin: 15,
        colour: 'x',
      },
    },
    {
      name: 'every display field chosen',
      stored:
        '{"theme":"light","palette":"cvd","textSize":3.2,"textFont":"dyslexic","lineHeight":2.2,"soundError":true,"soundKey":true,"soundPass":true,"soundVolume":0,"gentle":true}',
      expected: {
        ...defaults,
        theme: 'light',
        palette: 'cvd',
        textSize: 3.2,
        textFont: 'dyslexic',
        lineHeight: 2.2,
        soundError: true,
        soundKey: true,
        soundPass: true,
        soundVolume: 0,
        gentle: true,
      },
    },
    // A size between the steps, a volume out of range or a theme from elsewhere would give a look
    // the page cannot show in its controls.
    {
      name: 'display fields off their steps',
      stored:
        '{"theme":"sepia","palette":"","textSize":2,"textFont":"Comic","lineHeight":"1.8","soundError":1,"soundVolume":101,"gentle":"ja"}',
      expected: defaults,
    },
    { name: 'volume fractional', stored: '{"soundVolume":33.3}', expected: defaults },
    { name: 'goal 20', stored: '{"dailyGoalMin":20}', expected: defaults },
    {
      name: 'goal as text "12"',
      stored: '{"dailyGoalMin":"12","lessonIndex":2}',
      expected: { ...defaults, lessonIndex: 2 },
    },
    { name: 'goal 10 kept', stored: '{"dailyGoalMin":10}', expected: { ...defaults, dailyGoalMin: 10 } },
    // Each wrong field falls back alone; the valid neighbours and the extra field stay.
    {
      name: 'every known field wrong',
      stored:
        '{"layoutId":"dvorak","mode":"magic","language":"fr","stopOnError":"yes","lessonIndex":-1,"dailyGoalMin":null,"keep":1}',
      expected: { ...defaults, keep: 1 },
    },
    {
      name: 'layout id of wrong type',
      stored: '{"layoutId":5,"language":"en"}',
      expected: { ...defaults, language: 'en' },
    },
    { name: 'fractional lesson index', stored: '{"lessonIndex":1.5}', expected: defaults },
    { name: 'lesson index as text', stored: '{"lessonIndex":"3"}', expected: defaults },
    {
      name: 'stop-on-error as number',
      stored: '{"stopOnError":0,"mode":"system"}',
      expected: { ...defaults, mode: 'system' },
    },
  ];
  it.each(cases)('$name', ({ stored, expected }) => {
    const store = new MemoryStore(stored === null ? {} : { [SETTINGS_KEY]: stored });
    expect(loadSettings(store)).toEqual(expected);
    // Loading never rewrites storage: a corrected value reaches it only with the next save.
    expect(store.getItem(SETTINGS_KEY)).toBe(stored);
  });

  it('gives the defaults when the store throws or is missing', () => {
    const throwing: KeyValueStore = {
      getItem: () => {
        throw new Error('denied');
      },
      setItem: () => {},
      removeItem: () => {},
      key: () => null,
      length: 0,
    };
    expect(loadSettings(throwing)).toEqual(defaults);
    expect(loadSettings(null)).toEqual(defaults);
  });

  it('returns a fresh record each time', () => {
    const store = new MemoryStore();
    const a = loadSettings(store);
    a.lessonIndex = 5;
    expect(loadSettings(store).lessonIndex).toBe(0);
    expect(defaultSettings().lessonIndex).toBe(0);
  });

  it('keeps a stored "__proto__" field as plain data', () => {
    const s = loadSettings(new MemoryStore({ [SETTINGS_KEY]: '{"__proto__":{"lessonIndex":3}}' }));
    expect(s.lessonIndex).toBe(0);
    expect(Object.getPrototypeOf(s)).toBe(Object.prototype);
  });
});

describe('saveSettings', () => {
  it('keeps unknown fields through load and save cycles and writes corrections', () => {
    const store = new MemoryStore({ [SETTINGS_KEY]: '{"dailyGoalMin":20,"future":{"a":[1]}}' });
    for (let i = 0; i < 3; i++) saveSettings(loadSettings(store), store);
    expect(JSON.parse(store.getItem(SETTINGS_KEY) as string)).toEqual({ ...defaults, future: { a: [1] } });
  });

  it('lets a failing store reach the caller', () => {
    const full = new MemoryStore();
    full.setItem = () => {
      throw new Error('QuotaExceededError');
    };
    expect(() => saveSettings(defaultSettings(), full)).toThrow('QuotaExceededError');
  });
});

describe('merge and goal check', () => {
  it('merges imported fields over the defaults without checking them', () => {
    expect(mergeSettings({ lessonIndex: 'x', extra: true })).toEqual({ ...defaults, lessonIndex: 'x', extra: true });
    expect(mergeSettings(null)).toEqual(defaults);
  });

  it.each([
    [20, 12],
    ['12', 12],
    [15, 15],
  ])('goal %j becomes %j', (goal, expected) => {
    expect(validateGoal({ ...defaults, dailyGoalMin: goal as number }).dailyGoalMin).toBe(expected);
  });
});
