// @vitest-environment jsdom
import { beforeEach, describe, expect, it } from 'vitest';
import {
  addStroke,
  buildLessons,
  emptyStats,
  fullPlan,
  generateExercise,
  keyForChar,
  layoutById,
  makeRng,
  makeStroke,
  ngramModelFor,
  overallTarget,
  summarizeRun,
  targetForText,
  wordListFor,
} from '../core';
import { roundHalfUp } from '../page/format';
import type { KeyInput, StatsSet, TempoMap } from '../core';
import type { HistoryEntry } from '../storage/db';
import { renderPage } from './page.dom';
import { lessonLabel, liveFigures } from './run-figures';
import { NEXT_EXERCISE_MS, Practice, type PracticeDeps } from './practice';
import { passes } from './pass-rule';
import { RESULT_TEXTS, saveFailedText } from './practice-texts';
import { DomPracticeView } from './practice.dom';
import { ConfusionDrill, KeySetPractice, OwnTextPractice, PairDrill, type OwnText } from './drills';
import { exerciseTexts } from './exercise-texts';
import type { PreparedExercise } from './prepared';
import { defaultSettings, type Settings } from '../storage/settings';

type Step = 'settings' | 'progress' | 'history' | 'summary' | 'finished';

interface FixtureOptions {
  settings?: Partial<Settings>;
  /** The daily goal's answer at the end of a run: the done banner was shown. */
  doneBanner?: boolean;
  /** A step of the end of a run that fails (every time, or the given number of times). */
  failAt?: Step;
  failTimes?: number;
  /** Deferred work waits for `runDeferred` instead of running in the next microtask. */
  holdDeferred?: boolean;
  /** As at start-up: neither the stored statistics nor the generator are there yet. */
  starting?: boolean;
}

/** The rendered page, a practice screen over it, and recording fakes for clock, timers and storage. */
function fixture(options: FixtureOptions = {}) {
  const root = document.createElement('div');
  document.body.replaceChildren(root);
  renderPage(root);
  const settings: Settings = { ...defaultSettings(), ...options.settings };
  const calls: string[] = [];
  const timers: { fn: () => void; ms: number }[] = [];
  const history: HistoryEntry[] = [];
  const clock = { now: 1000 };
  const deferred: (() => void)[] = [];
  const savedProgress: { stats: StatsSet; tempos: TempoMap }[] = [];
  const kept: PreparedExercise[] = [];
  let failsLeft = options.failTimes ?? Infinity;
  const fail = (step: Step) => {
    if (options.failAt === step && failsLeft > 0) {
      failsLeft -= 1;
      throw new Error(`${step} kaputt`);
    }
  };
  const deps: PracticeDeps = {
    settings,
    view: new DomPracticeView(document),
    now: () => clock.now,
    wallNow: () => 1_700_000_000_000,
    setTimeout: (fn, ms) => timers.push({ fn, ms }),
    defer: (fn) => (options.holdDeferred ? deferred.push(fn) : queueMicrotask(fn)),
    saveSettings: (s) => {
      calls.push(`settings ${s.lessonIndex}`);
      fail('settings');
    },
    saveProgress: async (layoutId, stats, tempos) => {
      calls.push(`progress ${layoutId}`);
      savedProgress.push({ stats, tempos });
      fail('progress');
    },
    addHistory: async (entry) => {
      calls.push('history');
      fail('history');
      history.push(entry);
    },
    refreshSummary: async () => {
      calls.push('summary');
      fail('summary');
    },
    countKeystroke: (now) => calls.push(`count ${now}`),
    runFinished: () => {
      calls.push('finished');
      fail('finished');
      return options.doneBanner ?? false;
    },
    hideDoneBanner: () => calls.push('hide'),
    onFinishError: (error) => calls.push(`error ${(error as Error).message}`),
    texts: options.starting ? undefined : exerciseTexts,
    keepPrepared: (prepared) => kept.push(prepared),
  };
  const practice = new Practice(deps);
  if (!options.starting) practice.setProgress(emptyStats(), {});
  const layout = () => layoutById(settings.layoutId);

  /** Presses the key that types `char` in physical mode, `stepMs` after the previous press. */
  function typeChar(char: string, stepMs = 200): boolean {
    const location = keyForChar(char, layout());
    if (!location) throw new Error(`no key for ${char}`);
    clock.now += stepMs;
    return practice.handleKey({
      code: location.code,
      key: char,
      shiftKey: location.level === 'shift',
      altGraph: false,
    });
  }

  return {
    practice,
    settings,
    calls,
    timers,
    history,
    clock,
    typeChar,
    savedProgress,
    kept,
    runDeferred: () => deferred.splice(0).forEach((fn) => fn()),
    press(input: Partial<KeyInput>, stepMs = 200): boolean {
      clock.now += stepMs;
      return practice.handleKey({ code: '', key: '', shiftKey: false, altGraph: false, ...input });
    },
    typeText(text: string, stepMs = 200): void {
      for (const char of text) typeChar(char, stepMs);
    },
    /** The text element as "a[done,err] s[cur]": each character with its marks. */
    marks(): string {
      return Array.from(document.getElementById('text')!.children, (el) => {
        const marks = ['done', 'err', 'cur'].filter((c) => el.classList.contains(c));
        return marks.length ? `${el.textContent}[${marks}]` : el.textContent;
      }).join(' ');
    },
    text: (id: string) => document.getElementById(id)!.textContent,
  };
}

const strokesOf = (p: Practice) =>
  p.strokes.map((s) => `${s.expected}>${s.typed}${s.dtMs === null ? '' : ` ${s.dtMs}`}`);

describe('key handling', () => {
  it('turns each right key into a stroke, counts it and moves the cursor with its marks', () => {
    const f = fixture();
    f.practice.beginRun('as');
    expect(f.marks()).toBe('a[cur] s');
    expect(f.typeChar('a')).toBe(true);
    expect(f.marks()).toBe('a[done] s[cur]');
    // The cursor wears the finger colour of its character, and only the cursor does.
    const [a, s] = Array.from(document.getElementById('text')!.children) as HTMLElement[];
    expect(s.classList.contains('finger')).toBe(true);
    expect(s.style.getPropertyValue('--finger-color')).not.toBe('');
    expect(a.classList.contains('finger')).toBe(false);
    expect(a.style.getPropertyValue('--finger-color')).toBe('');
    expect(f.calls).toContain('count 1200');
    expect(strokesOf(f.practice)).toEqual(['a>a']);
  });

  // Keys that yield no character leave no trace: no stroke, no daily count, interval not restarted,
  // default action kept (not consumed).
  it.each([
    { name: 'Enter', mode: 'physical', input: { code: 'Enter', key: 'Enter' } },
    { name: 'Backspace', mode: 'physical', input: { code: 'Backspace', key: 'Backspace' } },
    { name: 'Tab', mode: 'physical', input: { code: 'Tab', key: 'Tab' } },
    { name: 'Shift alone', mode: 'physical', input: { code: 'ShiftLeft', key: 'Shift', shiftKey: true } },
    { name: 'Shift+Space in physical mode', mode: 'physical', input: { code: 'Space', key: ' ', shiftKey: true } },
    { name: 'a key during composition', mode: 'physical', input: { code: 'KeyS', key: 's', isComposing: true } },
    { name: 'dead key in system mode', mode: 'system', input: { code: 'Equal', key: 'Dead' } },
    { name: 'Backspace in system mode', mode: 'system', input: { code: 'Backspace', key: 'Backspace' } },
  ] as const)('ignores $name', ({ mode, input }) => {
    const f = fixture({ settings: { mode } });
    f.practice.beginRun('asd');
    f.press({ code: 'KeyA', key: 'a' }, 100);
    const before = f.marks();
    f.calls.length = 0;
    expect(f.press(input, 100)).toBe(false);
    expect(f.marks()).toBe(before);
    expect(f.calls).toEqual([]);
    f.press({ code: 'KeyS', key: 's' }, 300);
    // The interval of the next stroke runs from the last real stroke, 400 ms ago.
    expect(strokesOf(f.practice)).toEqual(['a>a', 's>s 400']);
  });

  it('with stop-on-error keeps the cursor at a wrong key and collects every stroke there', () => {
    const f = fixture({ settings: { stopOnError: true } });
    f.practice.beginRun('as');
    expect(f.press({ code: 'KeyX', key: 'x' })).toBe(true);
    expect(f.marks()).toBe('a[err,cur] s');
    expect(f.text('hint')).toContain('a');
    f.typeChar('a');
    expect(f.marks()).toBe('a[done,err] s[cur]');
    expect(strokesOf(f.practice)).toEqual(['a>x', 'a>a 200']);
    expect(f.text('acc')).toBe('50 %');
  });

  it('without stop-on-error marks the wrong character and moves on', () => {
    const f = fixture({ settings: { stopOnError: false } });
    f.practice.beginRun('as');
    f.press({ code: 'KeyX', key: 'x' });
    expect(f.marks()).toBe('a[err] s[cur]');
    expect(strokesOf(f.practice)).toEqual(['a>x']);
  });

  it('maps keys through the chosen layout in physical mode and takes the system character in system mode', () => {
    const physical = fixture({ settings: { layoutId: 'qwerty-us' } });
    physical.practice.beginRun('zy');
    physical.press({ code: 'KeyZ', key: 'y' });
    physical.press({ code: 'KeyY', key: 'z' });
    expect(physical.marks()).toBe('z[done] y[done]');

    const system = fixture({ settings: { mode: 'system' } });
    system.practice.beginRun('é');
    system.press({ code: 'KeyE', key: 'é' });
    expect(system.marks()).toBe('é[done]');
  });

  it('shows speed 0 after the first stroke, which has no interval', () => {
    const f = fixture();
    f.practice.beginRun('asdf');
    f.typeChar('a');
    expect([f.text('wpm'), f.text('acc')]).toEqual(['0', '100 %']);
    f.typeChar('s', 200);
    // One correct character over 200 ms: 60 WPM.
    expect(f.text('wpm')).toBe('120');
  });

  it('keeps the live figures equal to the summary of the run’s strokes, across runs', () => {
    const f = fixture({ settings: { stopOnError: false } });
    const rng = makeRng(7);
    const figures = () => [f.text('wpm'), f.text('acc')];
    for (const text of ['asdf jklö asdf', 'fjdk slaö']) {
      f.practice.beginRun(text);
      expect(figures()).toEqual(['0', '100 %']);
      while (f.practice.cursor < text.length) {
        // Uneven fractional intervals and about one wrong key in four.
        const step = 40 + rng() * 400;
        if (rng() < 0.25) f.press({ code: 'KeyX', key: 'x' }, step);
        else f.typeChar(text[f.practice.cursor], step);
        const expected = liveFigures(summarizeRun(f.practice.strokes));
        expect(figures()).toEqual([expected.wpm, expected.acc]);
      }
    }
  });

  it('ignores keys once the run is finished', async () => {
    const f = fixture();
    f.practice.beginRun('a');
    f.typeChar('a');
    await f.practice.finishing;
    f.calls.length = 0;
    expect(f.typeChar('a')).toBe(false);
    expect(f.calls).toEqual([]);
    expect(f.practice.strokes).toHaveLength(1);
  });
});

describe('new exercise', () => {
  it('fills lessons, new characters, result line and first cursor from the current lesson', () => {
    const f = fixture({ settings: { lessonIndex: 1 } });
    f.practice.newExercise();
    const lesson = document.getElementById('lesson') as HTMLSelectElement;
    expect(lesson.options[0].textContent).toBe('1: a s d f g h j k l ö');
    expect(lesson.value).toBe('1');
    expect(f.text('new')).toBe(buildLessons(layoutById('qwertz-de'), 'de')[1].newChars.join(' '));
    expect(f.text('result')).toBe('Los geht’s: einfach tippen');
    expect(f.text('weak')).toBe('–');
    expect(f.text('target')).toBe('15');
    expect(f.practice.text.length).toBeGreaterThanOrEqual(120);
    expect(f.marks().startsWith(`${f.practice.text[0]}[cur]`)).toBe(true);
    expect(f.calls).toContain('hide');
  });

  it('lowers a lesson index beyond the plan in memory, without saving', () => {
    const f = fixture({ settings: { lessonIndex: 99 } });
    f.practice.newExercise();
    // The lessons after the plan count: the last one is "Texte".
    const last = fullPlan(layoutById('qwertz-de'), 'de').length - 1;
    expect(f.settings.lessonIndex).toBe(last);
    expect((document.getElementById('lesson') as HTMLSelectElement).value).toBe(String(last));
    expect(f.calls.filter((c) => c.startsWith('settings'))).toEqual([]);
  });

  it('asks the everyday panel for focus characters of the lesson', () => {
    const f = fixture();
    const asked: string[][] = [];
    f.practice.panel = {
      focusFor: (chars) => (asked.push(chars), []),
      setLayout: () => undefined,
      resetAlltag: async () => undefined,
    };
    f.practice.newExercise();
    expect(asked).toEqual([buildLessons(layoutById('qwertz-de'), 'de')[0].chars]);
  });
});

describe('end of a run', () => {
  const planLast = buildLessons(layoutById('qwertz-de'), 'de').length - 1;
  const lastLesson = fullPlan(layoutById('qwertz-de'), 'de').length - 1;

  it.each([
    // Empty tempos give a target of 15; 200 ms per character is 60 WPM, 2000 ms is 6 WPM.
    { name: 'a fast accurate run advances the lesson', start: 0, stepMs: 200, result: 'passed', lesson: 1 },
    { name: 'a slow run keeps the lesson', start: 0, stepMs: 2000, result: 'failed', lesson: 0 },
    {
      name: 'a pass in the plan’s last lesson leads into the lessons after it',
      start: planLast,
      stepMs: 200,
      result: 'passed',
      lesson: planLast + 1,
    },
    {
      name: 'a pass in the last lesson keeps it',
      start: lastLesson,
      stepMs: 200,
      result: 'passed',
      lesson: lastLesson,
    },
  ] as const)('$name', async ({ start, stepMs, result, lesson }) => {
    const f = fixture({ settings: { lessonIndex: start } });
    f.practice.beginRun('asdf asdf asdf');
    f.typeText('asdf asdf asdf', stepMs);
    await f.practice.finishing;
    expect(f.text('result')).toBe(RESULT_TEXTS[result]);
    const banner = document.getElementById('result')!;
    expect(banner.classList.contains('is-success')).toBe(result === 'passed');
    expect(banner.classList.contains('is-danger')).toBe(result === 'failed');
    expect(f.settings.lessonIndex).toBe(lesson);
    const saves = lesson !== start ? [`settings ${lesson}`] : [];
    expect(f.calls.filter((c) => !c.startsWith('count'))).toEqual([
      ...saves,
      'progress qwertz-de',
      'history',
      'summary',
      'finished',
    ]);
    expect(f.history).toEqual([
      expect.objectContaining({
        chars: 14,
        errors: 0,
        at: 1_700_000_000_000,
        layoutId: 'qwertz-de',
        lessonIndex: lesson,
      }),
    ]);
    // The tempos adapt after every run, passed or not; the hint goes idle.
    expect(Object.keys(f.practice.tempos).length).toBeGreaterThan(0);
    expect(document.getElementById('hint')!.classList.contains('is-idle')).toBe(true);
  });

  it('fails a run below 95 % accuracy however fast it is', async () => {
    const f = fixture({ settings: { stopOnError: false } });
    f.practice.beginRun('asdfasdfasdfasdfasdf');
    // Two wrong of twenty: 90 %.
    f.press({ code: 'KeyX', key: 'x' }, 50);
    f.press({ code: 'KeyX', key: 'x' }, 50);
    f.typeText('dfasdfasdfasdfasdf', 50);
    await f.practice.finishing;
    expect(f.text('result')).toBe(RESULT_TEXTS.failed);
    expect(f.settings.lessonIndex).toBe(0);
  });

  it.each([
    { name: '96 % at exactly 0.9 × target', accuracy: 0.96, wpm: 13.5, target: 15, pass: true },
    { name: '95 % at the target', accuracy: 0.95, wpm: 15, target: 15, pass: true },
    { name: '94.9 % at any speed', accuracy: 0.949, wpm: 500, target: 15, pass: false },
    { name: 'accurate but just below 0.9 × target', accuracy: 1, wpm: 13.49, target: 15, pass: false },
    { name: 'exactly 0.9 × an odd target', accuracy: 1, wpm: 15.3, target: 17, pass: true },
  ])('pass rule: $name', ({ accuracy, wpm, target, pass }) => {
    expect(passes({ chars: 0, errors: 0, durationMs: 0, accuracy, wpm }, target)).toBe(pass);
  });

  it('judges the run against the target shown during it, not the adapted one', async () => {
    // "a" has two qualifying runs behind it, so a fast "a" in this run raises it from 56 to 59.36.
    // The run's speed lies between 0.9 × the shown target (50.4) and 0.9 × the raised one (51.9).
    const f = fixture();
    f.practice.setProgress({ keys: {}, bigrams: {}, fingers: {} }, { a: { targetWpm: 56, stableRuns: 2 } });
    f.practice.beginRun('aaaabbbb');
    expect(f.text('target')).toBe('56');
    f.typeText('aaaa', 150);
    f.typeText('bbbb', 355);
    await f.practice.finishing;
    expect(f.practice.tempos.a.targetWpm).toBeCloseTo(59.36);
    expect(f.practice.currentTarget() * 0.9).toBeGreaterThan(51.34);
    expect(f.text('result')).toBe(RESULT_TEXTS.passed);
  });

  it(`starts the next exercise ${NEXT_EXERCISE_MS} ms later unless the done banner was shown`, async () => {
    const f = fixture();
    f.practice.beginRun('as');
    f.typeText('as');
    await f.practice.finishing;
    expect(f.timers.map((t) => t.ms)).toEqual([NEXT_EXERCISE_MS]);
    f.timers[0].fn();
    expect(f.practice.cursor).toBe(0);
    expect(f.practice.text.length).toBeGreaterThanOrEqual(120);
    expect(f.text('result')).toBe(RESULT_TEXTS.start);

    const done = fixture({ doneBanner: true });
    done.practice.beginRun('as');
    done.typeText('as');
    await done.practice.finishing;
    expect(done.calls).toContain('finished');
    expect(done.timers).toEqual([]);
    expect(done.text('result')).toBe(RESULT_TEXTS.passed);
  });

  it('judges the run at its last key and saves it, for the run’s layout, after the key press', async () => {
    const f = fixture({ holdDeferred: true });
    f.practice.beginRun('as');
    f.typeText('as');
    expect(f.text('result')).toBe(RESULT_TEXTS.passed);
    expect(f.settings.lessonIndex).toBe(1);
    const runStats = f.practice.stats;
    const runTempos = f.practice.tempos;
    expect(f.calls.filter((c) => !c.startsWith('count'))).toEqual([]);
    expect(f.typeChar('a')).toBe(false);
    // A layout change before the saves start: they still belong to the finished run.
    f.settings.layoutId = 'qwerty-us';
    f.practice.setProgress({ keys: {}, bigrams: {}, fingers: {} }, {});
    f.runDeferred();
    await f.practice.finishing;
    expect(f.calls.filter((c) => !c.startsWith('count'))).toEqual([
      'settings 1',
      'progress qwertz-de',
      'history',
      'summary',
      'finished',
    ]);
    expect(f.savedProgress[0].stats).toBe(runStats);
    expect(f.savedProgress[0].tempos).toBe(runTempos);
    expect(f.history).toEqual([expect.objectContaining({ layoutId: 'qwertz-de', lessonIndex: 1 })]);
  });

  it.each([
    // The settings live elsewhere than the records: their failure does not hold the records back.
    { failAt: 'settings', reached: ['settings 1', 'progress qwertz-de', 'history'], note: true },
    { failAt: 'progress', reached: ['settings 1', 'progress qwertz-de'], note: true },
    { failAt: 'history', reached: ['settings 1', 'progress qwertz-de', 'history'], note: true },
    { failAt: 'summary', reached: ['settings 1', 'progress qwertz-de', 'history', 'summary'], note: false },
    {
      failAt: 'finished',
      reached: ['settings 1', 'progress qwertz-de', 'history', 'summary', 'finished'],
      note: false,
    },
  ] as const)('a failing $failAt step ends the run there and schedules nothing', async ({ failAt, reached, note }) => {
    const f = fixture({ failAt });
    f.practice.beginRun('as');
    f.typeText('as');
    await f.practice.finishing;
    expect(f.calls.filter((c) => !c.startsWith('count'))).toEqual([...reached, `error ${failAt} kaputt`]);
    expect(f.timers).toEqual([]);
    // What was done before the failure stands; a record that was not stored is said so.
    const failure = note ? ` ${saveFailedText(new Error(`${failAt} kaputt`))}` : '';
    expect(f.text('result')).toBe(RESULT_TEXTS.passed + failure);
    expect(f.settings.lessonIndex).toBe(1);
  });

  it.each(['settings', 'progress', 'history'] as const)(
    'a run whose %s save failed is stored with the next finished run, each entry once',
    async (failAt) => {
      const f = fixture({ failAt, failTimes: 1 });
      f.practice.beginRun('as');
      f.typeText('as');
      await f.practice.finishing;
      expect(f.text('result')).toContain('Übung nicht gespeichert: ');
      const banner = document.getElementById('result')!;
      expect(banner.classList.contains('is-danger')).toBe(true);
      const afterFirst = f.history.length;

      f.calls.length = 0;
      f.practice.beginRun('df');
      f.typeText('df');
      await f.practice.finishing;
      // Both runs' entries in order, the settings and the latest figures; the note is gone.
      expect(f.history.map((e) => e.chars)).toEqual([2, 2]);
      expect(f.history.map((e) => e.lessonIndex)).toEqual([1, 2]);
      expect(f.calls.filter((c) => !c.startsWith('count'))).toEqual([
        'settings 2',
        'progress qwertz-de',
        ...Array(2 - afterFirst).fill('history'),
        'summary',
        'finished',
      ]);
      expect(f.savedProgress.at(-1)!.stats).toBe(f.practice.stats);
      expect(f.text('result')).toBe(RESULT_TEXTS.passed);
      expect(f.timers.map((t) => t.ms)).toEqual([NEXT_EXERCISE_MS]);
    },
  );

  it('keeps the figures of a layout left after a failed save and writes them with the next run', async () => {
    const f = fixture({ failAt: 'progress', failTimes: 1 });
    f.practice.beginRun('as');
    f.typeText('as');
    await f.practice.finishing;
    f.settings.layoutId = 'qwerty-us';
    f.practice.setProgress({ keys: {}, bigrams: {}, fingers: {} }, {});
    f.calls.length = 0;
    f.practice.beginRun('as');
    f.typeText('as');
    await f.practice.finishing;
    expect(f.calls.filter((c) => c.startsWith('progress'))).toEqual(['progress qwertz-de', 'progress qwerty-us']);
    expect(f.history.map((e) => e.layoutId)).toEqual(['qwertz-de', 'qwerty-us']);
  });
});

describe('report of a finished run', () => {
  // The last lesson of all, after the plan's own lessons.
  const lastLesson = fullPlan(layoutById('qwertz-de'), 'de').length - 1;
  const TEXT = 'asdfasdfasdfasdfasdf';

  /** The report as the learner reads it: its three lines, the missed criteria in brackets. */
  function reportLines(): string[] {
    const section = document.getElementById('lauf')!;
    if (section.hidden) return [];
    return Array.from(section.querySelectorAll('p'), (p) =>
      Array.from(p.childNodes, (node) =>
        node instanceof HTMLElement && node.classList.contains('is-missed')
          ? `[${node.textContent}]`
          : node.textContent,
      ).join(''),
    );
  }

  /** Types TEXT, the characters at `wrongAt` first missed with "j" (stop-on-error off). */
  function typeRun(f: ReturnType<typeof fixture>, stepMs: number, wrongAt: readonly number[] = []): void {
    f.practice.beginRun(TEXT);
    for (let i = 0; i < TEXT.length; i++) {
      if (wrongAt.includes(i)) f.press({ code: 'KeyJ', key: 'j' }, stepMs);
      else f.typeChar(TEXT[i], stepMs);
    }
  }

  // Empty tempos give a target of 15, so the speed threshold is 13.5. Twenty strokes 200 ms apart
  // with two misses: 18 right characters over 3.8 s, 56.8 WPM; 1000 ms apart: 12.6 WPM.
  it.each([
    {
      name: 'a run failed by accuracy marks the accuracy and lists the misses',
      stepMs: 200,
      wrongAt: [0, 5],
      lesson: 0,
      lines: [
        '[Genauigkeit 90,0 % (Ziel 95 %)] · Tempo 56,8 WPM (Ziel 13,5)',
        'Zeit 3,8 s · Fehler 2 · Verfehlt: a → j · s → j',
        'Gegenüber dem letzten Lauf dieser Lektion: erster Lauf dieser Lektion',
      ],
    },
    {
      name: 'a run failed by speed marks the speed',
      stepMs: 1000,
      wrongAt: [],
      lesson: 0,
      lines: [
        'Genauigkeit 100,0 % (Ziel 95 %) · [Tempo 12,6 WPM (Ziel 13,5)]',
        'Zeit 19,0 s · Fehler 0 · Verfehlt: nichts',
        'Gegenüber dem letzten Lauf dieser Lektion: erster Lauf dieser Lektion',
      ],
    },
    {
      name: 'a pass names the next lesson',
      stepMs: 200,
      wrongAt: [],
      lesson: 0,
      lines: [
        'Genauigkeit 100,0 % (Ziel 95 %) · Tempo 63,2 WPM (Ziel 13,5) · Als Nächstes: Lektion 2.',
        'Zeit 3,8 s · Fehler 0 · Verfehlt: nichts',
        'Gegenüber dem letzten Lauf dieser Lektion: erster Lauf dieser Lektion',
      ],
    },
    {
      name: 'a pass of the last lesson promises no next one',
      stepMs: 200,
      wrongAt: [],
      lesson: lastLesson,
      lines: [
        'Genauigkeit 100,0 % (Ziel 95 %) · Tempo 63,2 WPM (Ziel 13,5) · Das war die letzte Lektion des Plans; du übst sie weiter.',
        'Zeit 3,8 s · Fehler 0 · Verfehlt: nichts',
        'Gegenüber dem letzten Lauf dieser Lektion: erster Lauf dieser Lektion',
      ],
    },
  ])('$name', async ({ stepMs, wrongAt, lesson, lines }) => {
    const f = fixture({ settings: { lessonIndex: lesson, stopOnError: false } });
    f.practice.beginRun(TEXT);
    expect(reportLines()).toEqual([]);
    typeRun(f, stepMs, wrongAt);
    expect(reportLines()).toEqual(lines);
    await f.practice.finishing;
    // The report stays while the next run is typed, until that run ends.
    f.timers[0].fn();
    f.typeChar(f.practice.text[0]);
    expect(reportLines()).toEqual(lines);
  });

  it('compares with the previous run of the same lesson only', async () => {
    const f = fixture({ settings: { stopOnError: false } });
    typeRun(f, 1000);
    await f.practice.finishing;
    typeRun(f, 200, [0, 5]);
    expect(reportLines()[2]).toBe(
      'Gegenüber dem letzten Lauf dieser Lektion: Tempo +44,2 WPM · Genauigkeit −10,0 Prozentpunkte',
    );
    await f.practice.finishing;
    // Another lesson has a history of its own.
    f.settings.lessonIndex = 1;
    typeRun(f, 200);
    expect(reportLines()[2]).toBe('Gegenüber dem letzten Lauf dieser Lektion: erster Lauf dieser Lektion');
  });

  it('shows the advanced lesson in the selector as soon as the run is judged', () => {
    const f = fixture({ holdDeferred: true });
    f.practice.newExercise();
    f.typeText(f.practice.text, 200);
    expect((document.getElementById('lesson') as HTMLSelectElement).value).toBe('1');
    // Before any save has run.
    expect(f.calls.filter((c) => c.startsWith('settings'))).toEqual([]);
  });
});

beforeEach(() => {
  document.body.replaceChildren();
});

describe('practice beside the plan', () => {
  const inputs = () => ({ taught: [...'asdfjklö'], words: [], model: null });
  const confusion = { source: 'trainer' as const, expected: 't', typed: 'r', count: 17, total: 240 };

  it.each([
    { name: 'a confusion drill', source: () => new ConfusionDrill(confusion, inputs), kind: 'verwechslung' },
    { name: 'a slow pair', source: () => new PairDrill('ja', inputs), kind: 'paar' },
    { name: 'a key set', source: () => new KeySetPractice([...'asdf'], inputs), kind: 'tasten' },
  ])(
    '$name: passes without moving the lesson, marks its history entry and counts its runs',
    async ({ source, kind }) => {
      const f = fixture({ settings: { lessonIndex: 2 } });
      const practising = source();
      f.practice.practise(practising);
      const bar = document.getElementById('nebenbei')!;
      expect(bar.hidden).toBe(false);
      expect(f.text('nebenbeiText')).toBe(practising.label);
      const text = f.practice.text;
      f.typeText(text, 200);
      await f.practice.finishing;
      expect(f.text('result')).toBe(RESULT_TEXTS.drillPassed);
      expect(f.settings.lessonIndex).toBe(2);
      expect(f.calls).not.toContain('settings 3');
      expect(f.history).toEqual([expect.objectContaining({ lessonIndex: 2, kind, label: practising.label })]);
      expect(f.text('nebenbeiText')).toBe(`${practising.label}: 1 Lauf, 100 %`);
      // The next exercise is the drill's again, until the way back to the plan is taken.
      f.timers.splice(0).forEach((t) => t.fn());
      expect(f.text('new')).toBe(practising.label);
      f.practice.backToPlan();
      expect(bar.hidden).toBe(true);
      expect(f.text('new')).not.toBe(practising.label);
    },
  );

  it('an own text goes on with the next section after each run and keeps the place', async () => {
    const f = fixture();
    const saved: OwnText[] = [];
    const own = new OwnTextPractice({ text: 'aaa sss ddd fff', section: 0 }, (o) => saved.push(o), 8);
    f.practice.practise(own);
    expect(f.practice.text).toBe('aaa sss');
    expect(f.text('nebenbeiText')).toBe('Eigener Text · Abschnitt 1 von 2');
    f.typeText('aaa sss');
    await f.practice.finishing;
    expect(saved).toEqual([{ text: 'aaa sss ddd fff', section: 1 }]);
    expect(f.text('nebenbeiText')).toBe('Eigener Text: 1 Lauf, 100 % · Abschnitt 2 von 2');
    f.practice.newExercise();
    expect(f.practice.text).toBe('ddd fff');
    f.typeText('ddd fff');
    await f.practice.finishing;
    // After the last section it starts over, and says so.
    expect(saved[1]).toEqual({ text: 'aaa sss ddd fff', section: 0 });
    expect(f.text('nebenbeiText')).toContain('es geht wieder beim ersten Abschnitt los');
  });
});

describe('the exercise kept for the next start', () => {
  const panel = (focus: string[]) => ({
    focusFor: (chars: readonly string[]) => focus.filter((c) => chars.includes(c)),
    setLayout: () => undefined,
    resetAlltag: async () => undefined,
  });

  it('is made at the end of a run for the lesson after it, by the generator from its seed and focus, and comes next', async () => {
    const f = fixture({ settings: { lessonIndex: 3 } });
    f.practice.panel = panel(['e', 'q']);
    f.practice.beginRun('asdf asdf');
    f.typeText('asdf asdf');
    await f.practice.finishing;
    expect(f.kept).toHaveLength(1);
    const [next] = f.kept;
    const lesson = fullPlan(layoutById('qwertz-de'), 'de')[4];
    expect(next).toMatchObject({
      layoutId: 'qwertz-de',
      language: 'de',
      lessonIndex: 4,
      focus: ['e'],
      afterRuns: true,
    });
    expect(next.text).toBe(
      generateExercise(lesson, wordListFor('de'), 120, makeRng(next.seed), ngramModelFor('de'), ['e']),
    );
    // Drawn with the figures the page shows for it: the tempos after the run.
    const tempos = f.practice.tempos;
    expect(next.target).toBe(String(roundHalfUp(targetForText(tempos, next.text, overallTarget(tempos)))));
    expect(next.lessons).toEqual(fullPlan(layoutById('qwertz-de'), 'de').map(lessonLabel));
    f.timers[0].fn();
    expect(f.practice.text).toBe(next.text);
    expect(f.text('new')).toBe(next.newText);
  });

  it('is made anew when the page is left after the lesson was changed by hand', async () => {
    const f = fixture();
    f.practice.beginRun('asdf');
    f.typeText('asdf', 2000);
    await f.practice.finishing;
    f.settings.lessonIndex = 2;
    f.practice.keepNext();
    expect(f.kept.map((k) => k.lessonIndex)).toEqual([0, 2]);
    // Both after the run was stored.
    expect(f.kept.map((k) => k.afterRuns)).toEqual([true, true]);
    // Left again without a change: the same one is kept.
    f.practice.keepNext();
    expect(f.kept[2]).toBe(f.kept[1]);
  });

  it('is typed before statistics and generator arrive; its strokes count into the stored statistics and the run is judged once both are in', async () => {
    const f = fixture({ starting: true });
    const prepared: PreparedExercise = {
      format: 1,
      layoutId: 'qwertz-de',
      language: 'de',
      lessonIndex: 0,
      lessons: ['1: a s d f g h j k l ö', '2: e n'],
      newText: 'a s d f g h j k l ö',
      focus: [],
      seed: 1,
      text: 'das',
      target: '31',
      weak: 'k · j · ö',
      afterRuns: true,
    };
    f.practice.showPrepared(prepared);
    expect([f.marks(), f.text('target'), f.text('weak'), f.text('new')]).toEqual([
      'd[cur] a s',
      '31',
      'k · j · ö',
      'a s d f g h j k l ö',
    ]);
    f.typeText('das');
    expect(f.practice.finishing).toBeNull();

    const stored = addStroke(emptyStats(), makeStroke('a', 'a', 300, 's', layoutById('qwertz-de')));
    f.practice.setProgress(stored, {});
    expect(f.practice.stats).toEqual(f.practice.strokes.reduce(addStroke, stored));
    expect(f.practice.finishing).toBeNull();
    f.practice.setTexts(exerciseTexts);
    await f.practice.finishing;
    // A fast, accurate run: it passes and moves on.
    expect(f.calls.filter((c) => !c.startsWith('count'))).toEqual([
      'settings 1',
      'progress qwertz-de',
      'history',
      'summary',
      'finished',
    ]);
    expect(f.savedProgress[0].stats).toEqual(f.practice.stats);
  });

  it('a new exercise asked for before the generator is there follows when it arrives', () => {
    const f = fixture({ starting: true });
    f.practice.newExercise();
    expect(f.practice.text).toBe('');
    f.practice.setTexts(exerciseTexts);
    expect(f.practice.text.length).toBeGreaterThanOrEqual(120);
  });
});
