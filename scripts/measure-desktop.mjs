#!/usr/bin/env node
// Start-up and memory of the desktop program under Xvfb without a window manager:
//   - exec → first top-level window mapped (maptime),
//   - exec → first exercise on screen (the page's "tastora:first-exercise" mark, read over the
//     DevTools protocol and converted to wall time through performance.timeOrigin),
//   - total PSS, USS and RSS of the program and all its engine processes 5 s after the window was mapped
//     (PSS and USS shrink while other processes map the same engine library, so only figures taken
//     with no other engine running are comparable; RSS does not depend on that),
//   - the same 5 s after exec for "--minimized", without and with the everyday mode's consent.
//   - the JS heap of the page in use 5 s after the map (DevTools `Runtime.getHeapUsage`),
//   - all of that for the floor page as well: an almost empty page in the same program that sets the
//     mark at once, so the page's own cost is the difference to it within the same round.
// The Debian typing trainers tipp10 and ktouch, when installed, run in the same series (map time
// and memory 5 s after the map). One warm-up round, then RUNS rounds (default 7) that alternate the
// programs, each with a home of its own that it keeps between rounds (a returning user); prints
// each round, the medians with min–max, the load average, and the ratios to the peers.
//
// Usage: scripts/measure-desktop.mjs [PROGRAM]    (default: build/shell/tastora; page built in ui/dist)
//   RUNS=n rounds; PEERS=0 leaves the peers out; EXTRA_FLAGS="--switch ..." adds engine switches to
//   try one out before it goes into the program; TASTORA_WEB_ROOT=folder serves another page.
// Needs cc, libx11-dev, Xvfb. MAPTIME_C and PSS_SH point at the measuring aids
// (default: /work/shared/tools/maptime.c and pss.sh).
import { execFileSync, spawn } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core-cdp';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const program = resolve(process.argv[2] ?? join(root, 'build/shell/tastora'));
const maptimeSource = process.env.MAPTIME_C ?? '/work/shared/tools/maptime.c';
const pssScript = process.env.PSS_SH ?? '/work/shared/tools/pss.sh';
const RUNS = Number(process.env.RUNS ?? 7);
const IDLE_MS = 5000;

const sleep = (ms) => new Promise((done) => setTimeout(done, ms));
const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
};

function freePort() {
  return new Promise((done, fail) => {
    const server = createServer();
    server.once('error', fail);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => done(port));
    });
  });
}

async function startXvfb() {
  for (let attempt = 0; attempt < 20; attempt++) {
    const number = 500 + Math.floor(Math.random() * 400);
    if (existsSync(`/tmp/.X11-unix/X${number}`)) continue;
    const server = spawn('Xvfb', [`:${number}`, '-screen', '0', '1280x1024x24', '-nolisten', 'tcp'], {
      stdio: 'ignore',
    });
    for (let i = 0; i < 200 && !existsSync(`/tmp/.X11-unix/X${number}`) && server.exitCode === null; i++)
      await sleep(25);
    if (server.exitCode === null && existsSync(`/tmp/.X11-unix/X${number}`)) return { name: `:${number}`, server };
  }
  throw new Error('no free X display');
}

/** The page's DevTools handle; the window maps before the engine has started, its port opens a little later. */
async function connectPage(port) {
  for (let i = 0; i < 400; i++) {
    const up = await fetch(`http://127.0.0.1:${port}/json/version`).then(
      (r) => r.ok,
      () => false,
    );
    if (up) break;
    await sleep(25);
  }
  const connect = chromium.connectOverCDP.bind(chromium);
  return connect(`http://127.0.0.1:${port}`, { noDefaults: true });
}

/** The used JS heap of the page, in MB. */
async function jsHeapMb(port) {
  const browser = await connectPage(port);
  try {
    const page = browser
      .contexts()
      .flatMap((c) => c.pages())
      .find((p) => p.url().endsWith('/index.html'));
    if (!page) throw new Error('no page to read the heap of');
    const session = await page.context().newCDPSession(page);
    const { usedSize } = await session.send('Runtime.getHeapUsage');
    return usedSize / 1024 / 1024;
  } finally {
    await browser.close();
  }
}

async function firstExerciseWallMs(port) {
  // The window maps before the engine has started; its DevTools port opens a little later.
  for (let i = 0; i < 400; i++) {
    const up = await fetch(`http://127.0.0.1:${port}/json/version`).then(
      (r) => r.ok,
      () => false,
    );
    if (up) break;
    await sleep(25);
  }
  const connect = chromium.connectOverCDP.bind(chromium);
  const browser = await connect(`http://127.0.0.1:${port}`, { noDefaults: true });
  try {
    for (let i = 0; i < 400; i++) {
      const page = browser
        .contexts()
        .flatMap((c) => c.pages())
        .find((p) => p.url().endsWith('/index.html'));
      if (page) {
        const mark = await page.evaluate(() => {
          const entry = performance.getEntriesByName('tastora:first-exercise')[0];
          return entry ? { origin: performance.timeOrigin, page: entry.startTime } : null;
        });
        if (mark !== null) return mark;
      }
      await sleep(25);
    }
    throw new Error('page set no tastora:first-exercise mark');
  } finally {
    await browser.close();
  }
}

function tastoraEnv(display, home, port, webRoot = process.env.TASTORA_WEB_ROOT) {
  return {
    PATH: process.env.PATH,
    HOME: home,
    XDG_RUNTIME_DIR: join(home, 'run'),
    DISPLAY: display,
    QTWEBENGINE_DISABLE_SANDBOX: '1',
    QTWEBENGINE_CHROMIUM_FLAGS: `--disable-gpu ${process.env.EXTRA_FLAGS ?? ''}`.trim(),
    QT_LOGGING_RULES: 'qt.webenginecontext.info=false',
    QTWEBENGINE_REMOTE_DEBUGGING: `127.0.0.1:${port}`,
    LANG: 'C.UTF-8',
    // Compare with hardware rendering: TASTORA_GPU=1 scripts/measure-desktop.mjs
    ...(process.env.TASTORA_GPU ? { TASTORA_GPU: process.env.TASTORA_GPU } : {}),
    // Another page in the same program, e.g. an almost empty one that sets the mark at once: what
    // the engine alone costs (TASTORA_WEB_ROOT=folder scripts/measure-desktop.mjs).
    ...(webRoot ? { TASTORA_WEB_ROOT: resolve(webRoot) } : {}),
  };
}

function memory(pid) {
  const [pssKb, rssKb, ussKb, , processes] = execFileSync('bash', [pssScript, String(pid)], { encoding: 'utf8' })
    .trim()
    .split(' ');
  return {
    pssMb: Number(pssKb) / 1024,
    rssMb: Number(rssKb) / 1024,
    ussMb: Number(ussKb) / 1024,
    processes: Number(processes),
  };
}

async function mapped(display, home, command, args, env) {
  const execWall = Date.now();
  const child = spawn(maptime, ['30', command, ...args], { env, stdio: ['ignore', 'pipe', 'ignore'] });
  let out = '';
  child.stdout.on('data', (chunk) => (out += chunk));
  while (!out.includes('\n')) {
    if (child.exitCode !== null) throw new Error(`maptime ${command}: ${out}`);
    await sleep(5);
  }
  const [mapMs, pid, , cpuMs] = out.trim().split(' ');
  if (!/^\d/.test(mapMs)) throw new Error(`maptime ${command}: ${out}`);
  return { execWall, mappedAt: Date.now(), mapMs: Number(mapMs), cpuMs: Number(cpuMs), pid: Number(pid), child };
}

async function stop(pid, child) {
  process.kill(pid, 'SIGTERM');
  await new Promise((done) => (child.exitCode === null ? child.once('exit', done) : done()));
}

async function measureTastora(display, home, webRoot) {
  const port = await freePort();
  const m = await mapped(display, home, program, [], tastoraEnv(display, home, port, webRoot));
  const mark = await firstExerciseWallMs(port);
  const exercise = mark.origin + mark.page - m.execWall;
  await sleep(Math.max(0, m.mappedAt + IDLE_MS - Date.now()));
  const mem = memory(m.pid);
  // Read after the memory, so that the DevTools connection's own cost is not in it.
  const heapMb = await jsHeapMb(port);
  await stop(m.pid, m.child);
  return {
    mapMs: m.mapMs,
    cpuMs: m.cpuMs,
    exerciseMs: exercise,
    navigationMs: mark.origin - m.execWall,
    heapMb,
    ...mem,
  };
}

/** The floor page: a document in the trainer page's colour whose script sets the mark at once. */
function makeFloorPage() {
  const root = join(work, 'floor');
  mkdirSync(root, { recursive: true });
  writeFileSync(
    join(root, 'index.html'),
    '<!doctype html><html lang="de"><head><meta charset="utf-8"><title>Tastora</title>' +
      '<script src="floor.js"></script></head><body style="background:#121722"></body></html>',
  );
  writeFileSync(join(root, 'floor.js'), "performance.mark('tastora:first-exercise');\n");
  return root;
}

// The autostart: no window maps, so memory is taken 5 s after exec.
async function measureMinimized(display, home) {
  const port = await freePort();
  const child = spawn(program, ['--minimized'], { env: tastoraEnv(display, home, port), stdio: 'ignore' });
  await sleep(IDLE_MS);
  const mem = memory(child.pid);
  await stop(child.pid, child);
  return mem;
}

async function measurePeer(display, home, command) {
  const env = {
    PATH: process.env.PATH,
    HOME: home,
    XDG_RUNTIME_DIR: join(home, 'run'),
    DISPLAY: display,
    LANG: 'C.UTF-8',
  };
  const m = await mapped(display, home, command, [], env);
  await sleep(Math.max(0, m.mappedAt + IDLE_MS - Date.now()));
  const mem = memory(m.pid);
  await stop(m.pid, m.child);
  return { mapMs: m.mapMs, cpuMs: m.cpuMs, ...mem };
}

function makeHome(name, config) {
  const home = join(work, name);
  mkdirSync(join(home, 'run'), { recursive: true, mode: 0o700 });
  if (config) {
    mkdirSync(join(home, '.config/tastora'), { recursive: true });
    writeFileSync(join(home, '.config/tastora/alltag.json'), JSON.stringify(config));
  }
  return home;
}

const load = () => readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ');
const range = (values, digits = 0) =>
  `${median(values).toFixed(digits)} (${Math.min(...values).toFixed(digits)}–${Math.max(...values).toFixed(digits)})`;

const work = mkdtempSync(join(tmpdir(), 'tastora-measure-'));
const maptime = join(work, 'maptime');
execFileSync('cc', ['-O2', '-o', maptime, maptimeSource, '-lX11']);
const onPath = (command) => process.env.PATH.split(':').some((dir) => existsSync(join(dir, command)));
const peers = process.env.PEERS === '0' ? [] : ['tipp10', 'ktouch'].filter(onPath);
const floorRoot = makeFloorPage();
const homes = {
  tastora: makeHome('tastora'),
  floor: makeHome('floor'),
  minimized: makeHome('minimized'),
  everyday: makeHome('everyday', {
    consent: true,
    consentAt: '2026-01-01T00:00:00Z',
    paused: false,
    hints: 'perMinute',
    excluded: [],
    autostart: true,
  }),
  ...Object.fromEntries(peers.map((peer) => [peer, makeHome(peer)])),
};
const x = await startXvfb();
try {
  console.log(`program ${program}, display ${x.name}, peers: ${peers.join(', ') || 'none'}, load ${load()}`);
  if (process.env.EXTRA_FLAGS) console.log(`extra engine flags: ${process.env.EXTRA_FLAGS}`);
  const series = {
    tastora: [],
    floor: [],
    minimized: [],
    everyday: [],
    ...Object.fromEntries(peers.map((peer) => [peer, []])),
  };
  // Rounds alternate the programs so that a change of load falls on all of them alike.
  for (let round = 0; round <= RUNS; round++) {
    const label = round === 0 ? 'warm-up' : `round ${round}`;
    const r = await measureTastora(x.name, homes.tastora);
    console.log(
      `${label.padEnd(8)} tastora    mapped ${r.mapMs.toFixed(0)} ms (cpu ${r.cpuMs} ms), first exercise ${r.exerciseMs.toFixed(0)} ms ` +
        `(navigation ${r.navigationMs.toFixed(0)} ms + page ${(r.exerciseMs - r.navigationMs).toFixed(0)} ms), ` +
        `PSS ${r.pssMb.toFixed(1)} MB, USS ${r.ussMb.toFixed(1)} MB, RSS ${r.rssMb.toFixed(1)} MB in ${r.processes} processes, ` +
        `JS heap ${r.heapMb.toFixed(1)} MB`,
    );
    const f = await measureTastora(x.name, homes.floor, floorRoot);
    console.log(
      `${''.padEnd(8)} floor      mapped ${f.mapMs.toFixed(0)} ms, first frame ${f.exerciseMs.toFixed(0)} ms, ` +
        `PSS ${f.pssMb.toFixed(1)} MB, JS heap ${f.heapMb.toFixed(1)} MB; the page's own: ` +
        `${(r.exerciseMs - f.exerciseMs).toFixed(0)} ms, PSS ${(r.pssMb - f.pssMb).toFixed(1)} MB, JS heap ${(r.heapMb - f.heapMb).toFixed(1)} MB`,
    );
    const m = await measureMinimized(x.name, homes.minimized);
    console.log(
      `${''.padEnd(8)} minimized  PSS ${m.pssMb.toFixed(1)} MB, USS ${m.ussMb.toFixed(1)} MB, RSS ${m.rssMb.toFixed(1)} MB in ${m.processes} processes`,
    );
    const e = await measureMinimized(x.name, homes.everyday);
    console.log(
      `${''.padEnd(8)} +everyday  PSS ${e.pssMb.toFixed(1)} MB, USS ${e.ussMb.toFixed(1)} MB, RSS ${e.rssMb.toFixed(1)} MB in ${e.processes} processes`,
    );
    const peerResults = [];
    for (const peer of peers) {
      const p = await measurePeer(x.name, homes[peer], peer);
      peerResults.push([peer, p]);
      console.log(
        `${''.padEnd(8)} ${peer.padEnd(10)} mapped ${p.mapMs.toFixed(0)} ms (cpu ${p.cpuMs} ms), PSS ${p.pssMb.toFixed(1)} MB, ` +
          `USS ${p.ussMb.toFixed(1)} MB, RSS ${p.rssMb.toFixed(1)} MB in ${p.processes} processes`,
      );
    }
    if (round > 0) {
      series.tastora.push(r);
      series.floor.push(f);
      series.minimized.push(m);
      series.everyday.push(e);
      for (const [peer, p] of peerResults) series[peer].push(p);
    }
  }
  const t = series.tastora;
  console.log(`\nmedians (min–max) of ${RUNS} rounds, load at the end ${load()}`);
  console.log(
    `tastora    mapped ${range(t.map((r) => r.mapMs))} ms, first exercise ${range(t.map((r) => r.exerciseMs))} ms, ` +
      `PSS ${range(
        t.map((r) => r.pssMb),
        1,
      )} MB, USS ${range(
        t.map((r) => r.ussMb),
        1,
      )} MB, RSS ${range(
        t.map((r) => r.rssMb),
        1,
      )} MB`,
  );
  const fl = series.floor;
  console.log(
    `floor page first frame ${range(fl.map((r) => r.exerciseMs))} ms, PSS ${range(
      fl.map((r) => r.pssMb),
      1,
    )} MB, JS heap ${range(
      fl.map((r) => r.heapMb),
      1,
    )} MB`,
  );
  // Differences round by round, so that a change of load falls on both pages of the round alike.
  const own = (pick) => t.map((r, i) => pick(r) - pick(fl[i]));
  console.log(
    `the page's own cost (trainer − floor, same round): first exercise ${range(own((r) => r.exerciseMs))} ms, ` +
      `PSS ${range(
        own((r) => r.pssMb),
        1,
      )} MB, USS ${range(
        own((r) => r.ussMb),
        1,
      )} MB, JS heap ${range(
        own((r) => r.heapMb),
        1,
      )} MB`,
  );
  for (const mode of ['minimized', 'everyday']) {
    const s = series[mode];
    console.log(
      `${(mode === 'everyday' ? '--minimized, consent' : '--minimized').padEnd(10)} PSS ${range(
        s.map((r) => r.pssMb),
        1,
      )} MB, USS ${range(
        s.map((r) => r.ussMb),
        1,
      )} MB, RSS ${range(
        s.map((r) => r.rssMb),
        1,
      )} MB`,
    );
  }
  let heaviest = null;
  for (const peer of peers) {
    const s = series[peer];
    const pss = median(s.map((r) => r.pssMb));
    console.log(
      `${peer.padEnd(10)} mapped ${range(s.map((r) => r.mapMs))} ms, PSS ${range(
        s.map((r) => r.pssMb),
        1,
      )} MB, ` +
        `USS ${range(
          s.map((r) => r.ussMb),
          1,
        )} MB, RSS ${range(
          s.map((r) => r.rssMb),
          1,
        )} MB`,
    );
    if (!heaviest || pss > heaviest.pss) heaviest = { peer, pss };
  }
  if (heaviest) {
    console.log(
      `tastora PSS / heaviest peer (${heaviest.peer}) PSS: ${(median(t.map((r) => r.pssMb)) / heaviest.pss).toFixed(2)}`,
    );
    for (const peer of peers) {
      console.log(
        `tastora map time / ${peer}: ${(median(t.map((r) => r.mapMs)) / median(series[peer].map((r) => r.mapMs))).toFixed(2)}`,
      );
    }
  }
} finally {
  x.server.kill('SIGTERM');
  rmSync(work, { recursive: true, force: true });
}
