import { IDBFactory } from 'fake-indexeddb';
import { describe, expect, it, vi } from 'vitest';
import { plausibleHistory } from '../../e2e/history';
import { TastoraDb } from '../storage/db.dom';
import {
  CARRY_MAX_AGE_MS,
  ProgressSummary,
  SummaryAggregates,
  WEEK_MS,
  carriedFromText,
  carriedText,
  computeSummary,
  formatDuration,
  summaryTexts,
  type SummaryTexts,
} from './summary';

const NOW = 1_750_000_000_000;
const run = (layoutId: string, at: number, wpm: number, durationMs: number) => ({
  layoutId,
  at,
  wpm,
  durationMs,
  chars: 1,
  errors: 0,
  accuracy: 1,
  lessonIndex: 0,
});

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

/** A card that keeps the texts last shown. */
function recordingCard() {
  const values: Partial<SummaryTexts> = {};
  return { show: (texts: SummaryTexts) => Object.assign(values, texts), values };
}

describe('ProgressSummary', () => {
  it('writes the figures of the current layout from the database', async () => {
    const db = new TastoraDb(new IDBFactory());
    await db.replaceAll({ progress: [], history: plausibleHistory(300, NOW, ['qwertz-de']), alltag: [] });
    await db.addHistory(run('qwerty-us', NOW, 99, 1000));
    const { show, values } = recordingCard();
    let layout = 'qwertz-de';
    const summary = new ProgressSummary({ show, history: db, layoutId: () => layout, wallNow: () => NOW });
    await summary.refresh();
    // Seeded runs spread evenly over 60 days, the last at now: seven days hold 35 steps plus the one on the boundary.
    expect(values.weekCount).toBe('36 Einheiten');
    expect(values.bestWpm).toMatch(/^\d+ WPM$/);
    layout = 'qwerty-us';
    await summary.refresh();
    expect(values).toEqual({ weekCount: '1 Einheiten', bestWpm: '99 WPM', practiceTime: '1 s' });
  });

  it('reads the history once and, after recorded runs, shows exactly what a fresh computation over the store gives', async () => {
    const db = new TastoraDb(new IDBFactory());
    await db.replaceAll({ progress: [], history: plausibleHistory(200, NOW - 3 * WEEK_MS, ['qwertz-de']), alltag: [] });
    await db.addHistory(run('qwertz-de', NOW - WEEK_MS + 10, 30, 1234.5678));
    await db.addHistory({ layoutId: 'qwertz-de', at: 'gestern', wpm: '90', durationMs: -5 } as never);
    const load = vi.spyOn(db, 'loadHistory');
    const { show, values } = recordingCard();
    let layout = 'qwertz-de';
    let now = NOW;
    const summary = new ProgressSummary({ show, history: db, layoutId: () => layout, wallNow: () => now });
    await summary.refresh();
    const runs = [
      run('qwertz-de', NOW + 1000, 12.5, 33333.3333),
      run('qwerty-us', NOW + 2000, 45.1, 20000.1),
      // A clock set back: an entry older than the ones before it.
      run('qwertz-de', NOW - WEEK_MS + 5, 80.2, 0.1),
      run('qwertz-de', NOW + 3000, 20, 44444.4444),
    ];
    for (const entry of runs) {
      await summary.recordRun(entry, () => db.addHistory(entry));
      await summary.refresh();
    }
    // The week moves on: the entry set back and the one of the seed's boundary fall out.
    now = NOW + 20;
    for (layout of ['qwertz-de', 'qwerty-us']) {
      await summary.refresh();
      const fresh = summaryTexts(computeSummary(await db.loadHistory(), layout, now));
      expect(values).toEqual({ weekCount: fresh.weekCount, bestWpm: fresh.bestWpm, practiceTime: fresh.practiceTime });
    }
    expect(summaryTexts(computeSummary(await db.loadHistory(), 'qwertz-de', now)).weekCount).toBe('2 Einheiten');
    // One read by the summary; the rest are this test's own.
    expect(load).toHaveBeenCalledTimes(1 + 3);
  });

  it('counts a run written while a read is under way exactly once, whichever started first', async () => {
    const db = new TastoraDb(new IDBFactory());
    await db.addHistory(run('qwertz-de', NOW, 10, 1000));
    const { show, values } = recordingCard();
    const summary = new ProgressSummary({ show, history: db, layoutId: () => 'qwertz-de', wallNow: () => NOW });
    // The read is under way when the next run is written.
    const first = summary.refresh();
    const second = run('qwertz-de', NOW, 20, 2000);
    await summary.recordRun(second, () => db.addHistory(second));
    await first;
    await summary.refresh();
    expect(values.weekCount).toBe('2 Einheiten');
    expect(values.practiceTime).toBe('3 s');

    const flaky = new TastoraDb(new IDBFactory());
    const read = flaky.loadHistory.bind(flaky);
    let fail = true;
    flaky.loadHistory = () => (fail ? Promise.reject(new Error('weg')) : read());
    const other = new ProgressSummary({ show, history: flaky, layoutId: () => 'qwertz-de', wallNow: () => NOW });
    await expect(other.refresh()).rejects.toThrow('weg');
    fail = false;
    // The next read starts while the run is being written, so it reads the run itself.
    const entry = run('qwertz-de', NOW, 30, 4000);
    const writing = other.recordRun(entry, () => flaky.addHistory(entry));
    const reading = other.refresh();
    await Promise.all([writing, reading]);
    await other.refresh();
    expect([values.weekCount, values.practiceTime]).toEqual(['1 Einheiten', '4 s']);
  });

  it('leaves the figures alone when the write fails', async () => {
    const db = new TastoraDb(new IDBFactory());
    const { show, values } = recordingCard();
    const summary = new ProgressSummary({ show, history: db, layoutId: () => 'qwertz-de', wallNow: () => NOW });
    await summary.refresh();
    const entry = run('qwertz-de', NOW, 30, 4000);
    await expect(summary.recordRun(entry, () => Promise.reject(new Error('voll')))).rejects.toThrow('voll');
    await summary.refresh();
    expect(values.weekCount).toBe('0 Einheiten');
  });
});

describe('figures carried across the reload after an import', () => {
  const history = plausibleHistory(400, NOW, ['qwertz-de', 'qwerty-us']);
  const texts = (layout: string, now: number) => summaryTexts(computeSummary(history, layout, now));

  it('come back as the figures of the whole history, for either layout, while the week moves on', () => {
    const mark = { count: 400, lastKey: 812 };
    const carried = carriedFromText(carriedText(SummaryAggregates.of(history), mark, NOW), NOW + 5000);
    expect(carried?.mark).toEqual(mark);
    for (const layout of ['qwertz-de', 'qwerty-us', 'dvorak']) {
      for (const now of [NOW + 5000, NOW + CARRY_MAX_AGE_MS]) {
        expect(summaryTexts(carried!.aggregates.figures(layout, now))).toEqual(texts(layout, now));
      }
    }
  });

  const written = carriedText(SummaryAggregates.of(history), { count: 400, lastKey: 400 }, NOW);
  const edited = (change: (value: Record<string, unknown>) => void) => {
    const value = JSON.parse(written);
    change(value);
    return JSON.stringify(value);
  };
  it.each([
    { name: 'nothing carried', text: null, now: NOW },
    { name: 'not JSON', text: '{"at":', now: NOW },
    { name: 'older than the limit', text: written, now: NOW + CARRY_MAX_AGE_MS + 1 },
    { name: 'written later than now (clock set back)', text: written, now: NOW - 1 },
    { name: 'no mark', text: edited((v) => delete v.mark), now: NOW },
    {
      name: 'a layout without its week',
      text: edited((v) => delete (v.layouts as { weekAts?: unknown }[])[0].weekAts),
      now: NOW,
    },
    {
      name: 'a text where a time belongs',
      text: edited((v) => ((v.layouts as { weekAts: unknown[] }[])[1].weekAts[0] = 'x')),
      now: NOW,
    },
  ])('are not used when $name', ({ text, now }) => {
    expect(carriedFromText(text, now)).toBeNull();
  });

  it('stand in for the first read while the store matches their mark, and not once it has changed', async () => {
    const db = new TastoraDb(new IDBFactory());
    const mark = await db.replaceAll({ progress: [], history, alltag: [] });
    const load = vi.spyOn(db, 'loadHistory');
    const carry = () => carriedFromText(carriedText(SummaryAggregates.of(history), mark, NOW), NOW);
    const { show, values } = recordingCard();
    const summary = new ProgressSummary({
      show,
      history: db,
      carried: carry,
      layoutId: () => 'qwertz-de',
      wallNow: () => NOW,
    });
    await summary.refresh();
    expect(values).toEqual(texts('qwertz-de', NOW));
    expect(load).not.toHaveBeenCalled();

    // A run stored after the import (another tab, say) makes them stale: the store is read instead.
    const later = run('qwertz-de', NOW, 99, 1000);
    await db.addHistory(later);
    const other = new ProgressSummary({
      show,
      history: db,
      carried: carry,
      layoutId: () => 'qwertz-de',
      wallNow: () => NOW,
    });
    await other.refresh();
    expect(values).toEqual(summaryTexts(computeSummary([...history, later], 'qwertz-de', NOW)));
  });
});
