import { IDBFactory } from 'fake-indexeddb';
import { describe, expect, it } from 'vitest';
import { TastoraDb, seedHistory } from './db';
import { WEEK_MS, computeSummary, formatDuration, summaryRefresher, summaryTexts } from './summary';

const NOW = 1_750_000_000_000;
const run = (layoutId: string, at: number, wpm: number, durationMs: number) => ({ layoutId, at, wpm, durationMs, chars: 1, errors: 0, accuracy: 1, lessonIndex: 0 });

describe('formatDuration', () => {
  it.each([
    [400, '0 s'],
    [59400, '59 s'],
    [59500, '1 min'],
    [61000, '1 min 1 s'],
    [120000, '2 min'],
    [3725000, '62 min 5 s'],
    [125 * 60000, '125 min'],
  ])('%d ms → %s', (ms, text) => {
    expect(formatDuration(ms)).toBe(text);
  });
});

describe('summary figures', () => {
  const cases: { name: string; history: unknown[]; layout?: string; expected: [string, string, string] }[] = [
    { name: 'no runs', history: [], expected: ['0 Einheiten', '–', '–'] },
    {
      name: 'only runs on the other layout',
      history: [run('qwerty-us', NOW, 50, 9000)],
      expected: ['0 Einheiten', '–', '–'],
    },
    {
      name: 'the other layout sees only its own run',
      history: [run('qwertz-de', NOW, 41.6, 61000), run('qwerty-us', NOW - 1, 50, 9000)],
      layout: 'qwerty-us',
      expected: ['1 Einheiten', '50 WPM', '9 s'],
    },
    {
      name: 'a run exactly seven days ago counts, one ms earlier does not, but both count for best and time',
      history: [run('qwertz-de', NOW - WEEK_MS, 41.6, 30000), run('qwertz-de', NOW - WEEK_MS - 1, 55.4, 31000)],
      expected: ['1 Einheiten', '55 WPM', '1 min 1 s'],
    },
    {
      name: 'a run of 400 ms in all',
      history: [run('qwertz-de', NOW, 3, 400)],
      expected: ['1 Einheiten', '3 WPM', '0 s'],
    },
    {
      name: 'damaged entries are skipped field by field',
      history: [
        null,
        7,
        'text',
        { layoutId: 'qwertz-de' },
        { layoutId: 'qwertz-de', at: 'gestern', wpm: '90', durationMs: -5 },
        { layoutId: 'qwertz-de', at: NOW, wpm: NaN, durationMs: Infinity },
        run('qwertz-de', NOW - 1000, 20.4, 2000),
      ],
      expected: ['2 Einheiten', '20 WPM', '2 s'],
    },
    {
      name: 'kept entries without any speed show 0 WPM and no time',
      history: [{ layoutId: 'qwertz-de', at: NOW }],
      expected: ['1 Einheiten', '0 WPM', '–'],
    },
  ];
  it.each(cases)('$name', ({ history, layout, expected }) => {
    const t = summaryTexts(computeSummary(history, layout ?? 'qwertz-de', NOW));
    expect([t.weekCount, t.bestWpm, t.practiceTime]).toEqual(expected);
  });
});

describe('summaryRefresher', () => {
  it('writes the figures of the current layout from the database', async () => {
    const db = new TastoraDb(new IDBFactory());
    await seedHistory(db, 300, 'qwertz-de', NOW);
    await db.addHistory(run('qwerty-us', NOW, 99, 1000));
    const values: Record<string, string> = {};
    const root = {
      querySelector: (sel: string) => ({
        set textContent(v: string) {
          values[sel] = v;
        },
      }),
    } as unknown as ParentNode;
    let layout = 'qwertz-de';
    const refresh = summaryRefresher({ root, history: db, layoutId: () => layout, wallNow: () => NOW });
    await refresh();
    // Seeded runs spread evenly over 60 days, the last at now: seven days hold 35 steps plus the one on the boundary.
    expect(values['#weekCount']).toBe('36 Einheiten');
    expect(values['#bestWpm']).toMatch(/^\d+ WPM$/);
    layout = 'qwerty-us';
    await refresh();
    expect(values).toEqual({ '#weekCount': '1 Einheiten', '#bestWpm': '99 WPM', '#practiceTime': '1 s' });
  });
});
