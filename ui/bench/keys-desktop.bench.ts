// Keystroke to painted frame in the desktop program under Xvfb, as a fast typist feels it: the
// exercise is typed through the DevTools protocol at one key every 40 ms over several whole runs,
// and the page records for each keydown
//   - its time stamp → the next animation frame's callback,
//   - its time stamp → the first task after that frame (the frame's work on the main thread done),
//   - the engine's main-thread time per key (script, style, layout, all tasks),
//   - the Event Timing API's duration for the keydowns it reports (16 ms and more only; Chromium
//     rounds it to 8 ms and ends it at the frame's presentation).
// Usage: npm run bench:keys-desktop [-- RUNS] [--chromium]   (program built in build/, page in ui/dist)
//   --chromium types into Debian's chromium instead, on the same kind of display (Xvfb, a window,
//   software rendering), with the page served over HTTP: the same page in a current engine.
import { performance } from 'node:perf_hooks';
import { chromium as debianChromium } from 'playwright-core';
import { CHROMIUM_ARGS, CHROMIUM_PATH, startServer } from '../e2e/harness';
import { readExercise } from '../e2e/in-page';
import { assertBuilt, attach, launch, makeHome, removeHome, startDisplay } from '../e2e/desktop/program';
import { keyEvents, pressFor, sendOver, type ProtocolSession } from '../e2e/keys';

const IN_CHROMIUM = process.argv.includes('--chromium');
const RUNS = Number(process.argv.slice(2).find((arg) => /^\d+$/.test(arg)) ?? 5);
const INTERVAL_MS = 40;

interface KeyRecord {
  toFrame: number[];
  toAfterFrame: number[];
  eventTiming: number[];
}

/** Installed in the page before typing; runs there. */
function installRecorder(): void {
  const record: KeyRecord = { toFrame: [], toAfterFrame: [], eventTiming: [] };
  (window as unknown as { __keys: KeyRecord }).__keys = record;
  document.addEventListener(
    'keydown',
    (event) => {
      const stamp = event.timeStamp;
      // The callback's own clock, not the frame time it is given: an idle page's frame time is the
      // last vsync tick, which may lie before the key.
      requestAnimationFrame(() => {
        record.toFrame.push(performance.now() - stamp);
        const channel = new MessageChannel();
        channel.port1.onmessage = () => record.toAfterFrame.push(performance.now() - stamp);
        channel.port2.postMessage(null);
      });
    },
    true,
  );
  new PerformanceObserver((list) => {
    for (const entry of list.getEntries()) if (entry.name === 'keydown') record.eventTiming.push(entry.duration);
  }).observe({ type: 'event', durationThreshold: 16 } as PerformanceObserverInit);
}

const quantile = (values: number[], q: number) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
};
const ms = (value: number) => `${value.toFixed(1)} ms`;
const sleep = (ms: number) => new Promise((done) => setTimeout(done, ms));

/** The page and protocol session of either playwright version, as far as the measurement needs them. */
interface Target {
  page: { evaluate<R>(fn: () => R): Promise<R> };
  session: ProtocolSession & {
    send(method: 'Performance.enable'): Promise<unknown>;
    send(method: 'Performance.getMetrics'): Promise<{ metrics: { name: string; value: number }[] }>;
  };
}

async function measure(where: string, { page, session }: Target): Promise<void> {
  await page.evaluate(installRecorder);
  const send = sendOver(session);
  // The engine's own totals of main-thread work, read before and after: their share per key.
  await session.send('Performance.enable');
  const totals = async () =>
    Object.fromEntries(
      (await session.send('Performance.getMetrics')).metrics.map((metric) => [metric.name, metric.value]),
    );
  const before = await totals();
  let keys = 0;
  for (let round = 0; round < RUNS; round++) {
    const text = (await page.evaluate(readExercise)).text;
    let next = performance.now();
    for (const char of text) {
      for (const event of keyEvents(pressFor(char, 'qwertz-de'))) await send('Input.dispatchKeyEvent', event);
      keys++;
      next += INTERVAL_MS;
      await sleep(Math.max(0, next - performance.now()));
    }
    // The finished run is judged and a new exercise drawn; the next round types that one.
    const deadline = Date.now() + 5000;
    while ((await page.evaluate(readExercise)).text === text && Date.now() < deadline) await sleep(50);
  }
  await sleep(200);
  const after = await totals();
  const record = await page.evaluate(() => (window as unknown as { __keys: KeyRecord }).__keys);
  console.log(`${where}: ${keys} keys in ${RUNS} runs, one every ${INTERVAL_MS} ms`);
  for (const [label, values] of [
    ['keydown → next animation frame', record.toFrame],
    ['keydown → first task after that frame', record.toAfterFrame],
  ] as const) {
    console.log(
      `${label}: median ${ms(quantile(values, 0.5))}, p99 ${ms(quantile(values, 0.99))}, max ${ms(Math.max(...values))} (${values.length})`,
    );
  }
  const slow = record.eventTiming;
  console.log(
    `Event Timing: ${slow.length} of ${record.toFrame.length} keydowns at 16 ms or more` +
      (slow.length ? `, median of those ${ms(quantile(slow, 0.5))}, max ${ms(Math.max(...slow))}` : ''),
  );
  const perKey = (name: string) => ms(((after[name] - before[name]) * 1000) / keys);
  console.log(
    `main thread per key: script ${perKey('ScriptDuration')}, style ${perKey('RecalcStyleDuration')}, ` +
      `layout ${perKey('LayoutDuration')}, all tasks ${perKey('TaskDuration')}`,
  );
}

assertBuilt();
const display = await startDisplay();
if (IN_CHROMIUM) {
  const server = await startServer();
  const browser = await debianChromium.launch({
    executablePath: CHROMIUM_PATH,
    args: [...CHROMIUM_ARGS, '--window-size=1100,900'],
    headless: false,
    env: { ...process.env, DISPLAY: display.name },
  });
  try {
    const page = await browser.newPage({ viewport: null });
    await page.goto(`${server.url}index.html`);
    await page.waitForFunction(() => document.activeElement?.id === 'text', undefined, { timeout: 20_000 });
    const session = await page.context().newCDPSession(page);
    await measure(`chromium ${browser.version()}`, { page, session } as unknown as Target);
  } finally {
    await browser.close();
    await server.close();
    await display.stop();
  }
} else {
  const home = makeHome();
  // TASTORA_WEB_ROOT compares two builds of the page in the same program.
  const webRoot = process.env.TASTORA_WEB_ROOT;
  const run = await launch(display, home, { env: webRoot ? { TASTORA_WEB_ROOT: webRoot } : {} });
  try {
    const app = await attach(run);
    await measure('program', { page: app.page, session: app.session } as unknown as Target);
    await app.detach();
  } finally {
    await run.stop();
    removeHome(home);
    await display.stop();
  }
}
