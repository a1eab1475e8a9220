// Speed figures of the trainer core: building the German back-off table, writing an exercise with
// the model in use, and recording one keystroke. Prints figures; it asserts nothing.
//
//   npm run bench

import { performance } from 'node:perf_hooks';
import {
  addStroke,
  buildBackoff,
  buildLessons,
  emptyStats,
  generateExercise,
  layoutById,
  makeRng,
  makeStroke,
  ngramModelFor,
  wordListFor,
  type NgramModel,
  type StatsSet,
  type Stroke,
} from '../src/core';

function median(values: number[]): number {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = sorted.length >> 1;
  return sorted.length % 2 === 1 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
}

const fmt = (value: number, digits = 3): string => value.toFixed(digits);

// The machine is shared, so every figure is given as wall time and as the process's own CPU time;
// the CPU time is what the code costs when the core is not taken away by other work.
function cpuMs(): number {
  const { user, system } = process.cpuUsage();
  return (user + system) / 1000;
}
const german = ngramModelFor('de') as NgramModel;

// 1. The first build in this process is the one the page pays for at its first German exercise.
let c0 = cpuMs();
let t0 = performance.now();
const table = buildBackoff(german);
const firstBuildMs = performance.now() - t0;
const firstBuildCpuMs = cpuMs() - c0;
t0 = performance.now();
const cachedAgain = buildBackoff(german) === table;
const cachedMs = performance.now() - t0;

// Later builds of equal models (a new object each, so the cache does not answer) show the warm cost.
const warmBuilds: number[] = [];
const warmCpu: number[] = [];
for (let i = 0; i < 20; i++) {
  const copy: NgramModel = { ...german };
  c0 = cpuMs();
  t0 = performance.now();
  buildBackoff(copy);
  warmBuilds.push(performance.now() - t0);
  warmCpu.push(cpuMs() - c0);
}
console.log(
  `buildBackoff (German, ${table.size} contexts): first call ${fmt(firstBuildMs, 2)} ms wall, ` +
    `${fmt(firstBuildCpuMs, 2)} ms CPU; cached call ${fmt(cachedMs * 1000, 1)} µs (same table: ${cachedAgain}); ` +
    `warm rebuild median ${fmt(median(warmBuilds), 2)} ms wall, ${fmt(median(warmCpu), 2)} ms CPU`,
);

// 2. Exercises with the model in use, after the table is built.
const layout = layoutById('qwertz-de');
const lessons = buildLessons(layout, 'de');
const words = wordListFor('de');
for (const index of [0, 5, lessons.length - 1]) {
  const lesson = lessons[index];
  for (let seed = 0; seed < 500; seed++) generateExercise(lesson, words, 120, makeRng(seed), german, ['k']);
  const times: number[] = [];
  const runs = 5000;
  c0 = cpuMs();
  for (let seed = 0; seed < runs; seed++) {
    const rng = makeRng(seed);
    t0 = performance.now();
    generateExercise(lesson, words, 120, rng, german, ['k']);
    times.push(performance.now() - t0);
  }
  const cpuPerText = (cpuMs() - c0) / runs;
  console.log(
    `generateExercise (qwertz-de/de lesson ${index + 1}, model, 120 chars): median ${fmt(median(times), 4)} ms wall, ` +
      `mean ${fmt(cpuPerText, 4)} ms CPU per text`,
  );
}

// 3. addStroke on a set that already holds what long practice fills in (all letters, hundreds of pairs).
const strokes: Stroke[] = [];
const rng = makeRng(7);
for (let seed = 0; strokes.length < 20_000; seed++) {
  const text = generateExercise(lessons[lessons.length - 2], words, 120, makeRng(seed), german);
  for (let i = 0; i < text.length; i++) {
    const typed = rng() < 0.05 ? 'x' : text[i];
    strokes.push(makeStroke(text[i], typed, 80 + Math.floor(rng() * 400), i > 0 ? text[i - 1] : null, layout));
  }
}
function run(stats: StatsSet, count: number): StatsSet {
  for (let i = 0; i < count; i++) stats = addStroke(stats, strokes[i]);
  return stats;
}
const has = (map: object, key: string): boolean => Object.prototype.hasOwnProperty.call(map, key);
// Sets as they stand after one run (one text), after five runs and after long practice; a map's
// size enters through the periodic fold of its chain of versions into a plain map. Each is timed
// twice: with the strokes that follow in the stream, which keep adding pairs during a round
// (growing), and with strokes whose character and pair the set already holds (fixed size).
// One pass over the whole stream first, so the first figure is not the engine compiling addStroke.
Object.keys(run(emptyStats(), strokes.length).bigrams);
for (const warmUp of [120, 600, strokes.length]) {
  const stats = run(emptyStats(), warmUp);
  const sizes = `${Object.keys(stats.keys).length} keys, ${Object.keys(stats.bigrams).length} pairs, ${Object.keys(stats.fingers).length} fingers`;
  const later = [...strokes.slice(warmUp), ...strokes.slice(0, warmUp)];
  const known = later.filter(
    (s) => has(stats.keys, s.expected) && (!s.prev || has(stats.bigrams, s.prev + s.expected)),
  );
  for (const [label, pool] of [
    ['growing', later],
    ['fixed size', known],
  ] as const) {
    const rounds: number[] = [];
    const roundsCpu: number[] = [];
    const perRound = 2_000;
    let end = stats;
    for (let round = 0; round < 9; round++) {
      c0 = cpuMs();
      t0 = performance.now();
      // Restarting from the same set keeps its starting size across rounds.
      let s = stats;
      for (let i = 0; i < perRound; i++) s = addStroke(s, pool[i % pool.length]);
      rounds.push(((performance.now() - t0) * 1000) / perRound);
      roundsCpu.push(((cpuMs() - c0) * 1000) / perRound);
      end = s;
    }
    const grown = Object.keys(end.bigrams).length;
    console.log(
      `addStroke (${sizes}; ${label}, ${grown} pairs at the end of a round): median ${fmt(median(rounds), 2)} µs wall, ` +
        `${fmt(median(roundsCpu), 2)} µs CPU per call (rounds of ${perRound} strokes)`,
    );
  }
}
