// Backup hand-over benchmark: a store with many runs, one finished run, and the routine backup the
// page then hands to the program in slices. Prints the page's long tasks (over 50 ms) from the end of
// the run until the last slice is handed over, and the hand-over's time, in Debian's chromium with
// the program's bridge replaced by the browser tests' stand-in.
// Usage: npm run build && npm run bench:backup [-- --entries N --runs N]
import { openTrainer, startHarness, typeExercise } from '../e2e/harness';
import { EVERYDAY_BRIDGE } from '../e2e/everyday-bridge';
import { writeStores } from '../e2e/in-page';
import { plausibleHistory } from '../e2e/history';

const argument = (name: string, fallback: number) => {
  const at = process.argv.indexOf(name);
  return at > 0 ? Number(process.argv[at + 1]) : fallback;
};
const ENTRIES = argument('--entries', 200_000);
const RUNS = argument('--runs', 3);
const NOW = Date.now();
const CHUNK = 20_000;

interface Observed {
  longTasks: { start: number; duration: number }[];
  calls: { command: string; at: number; chars: number }[];
}

// Before the page's own script: long tasks and every bridge call with its time, recorded in the page.
const OBSERVE = `
  (() => {
    const observed = { longTasks: [], calls: [] };
    window.__observed = observed;
    new PerformanceObserver((list) => {
      for (const e of list.getEntries()) observed.longTasks.push({ start: e.startTime, duration: e.duration });
    }).observe({ type: 'longtask', buffered: true });
    const bridge = window.__TASTORA__;
    const invoke = bridge.invoke;
    bridge.invoke = (command, args) => {
      observed.calls.push({ command, at: performance.now(), chars: args && typeof args.text === 'string' ? args.text.length : 0 });
      return invoke(command, args);
    };
  })();
`;

const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

const harness = await startHarness();
try {
  console.log(`Sicherung übergeben: ${ENTRIES.toLocaleString('de-DE')} Läufe im Speicher, ${RUNS} Durchgänge`);
  const handOvers: number[] = [];
  const longest: number[] = [];
  for (let run = 1; run <= RUNS; run++) {
    const trainer = await openTrainer(harness, { initScript: EVERYDAY_BRIDGE + OBSERVE });
    const { page } = trainer;
    const history = plausibleHistory(ENTRIES, NOW - 60_000, ['qwertz-de', 'qwerty-us']);
    for (let at = 0; at < history.length; at += CHUNK) {
      await page.evaluate(writeStores, { history: history.slice(at, at + CHUNK) });
    }
    await page.evaluate(() => {
      const observed = (window as unknown as { __observed: Observed }).__observed;
      observed.longTasks.length = 0;
      observed.calls.length = 0;
    });
    const runEnd = await page.evaluate(() => performance.now());
    await typeExercise(page);
    await page.waitForFunction(
      () =>
        (window as unknown as { __observed: Observed }).__observed.calls.some((c) => c.command === 'sicherung_commit'),
      undefined,
      { timeout: 300_000, polling: 50 },
    );
    const observed = await page.evaluate(() => (window as unknown as { __observed: Observed }).__observed);
    const begin = observed.calls.find((c) => c.command === 'sicherung_begin')!.at;
    const commit = observed.calls.find((c) => c.command === 'sicherung_commit')!.at;
    const slices = observed.calls.filter((c) => c.command === 'sicherung_append');
    const chars = slices.reduce((sum, c) => sum + c.chars, 0);
    const tasks = observed.longTasks.filter((t) => t.start >= runEnd);
    const during = tasks.filter((t) => t.start + t.duration >= begin && t.start <= commit);
    const worst = tasks.length ? Math.max(...tasks.map((t) => t.duration)) : 0;
    handOvers.push(commit - begin);
    longest.push(worst);
    // Each long task with its start relative to the first slice: those just before it belong to
    // reading the store, those after the run's last key and well before it to the run's own end.
    const listed = tasks.map((t) => `${Math.round(t.start - begin)}: ${Math.round(t.duration)} ms`).join(', ');
    console.log(
      `Durchgang ${run}: ${slices.length} Stücke, ${(chars / 1e6).toFixed(1)} MB Text, Übergabe ${Math.round(commit - begin)} ms; ` +
        `lange Aufgaben ab dem Tippen ${tasks.length} (während der Übergabe ${during.length}), längste ${Math.round(worst)} ms` +
        (listed ? ` [${listed}]` : ''),
    );
    await trainer.context.close();
  }
  console.log(
    `Median: Übergabe ${Math.round(median(handOvers))} ms, längste Aufgabe ${Math.round(median(longest))} ms`,
  );
} finally {
  await harness.close();
}
