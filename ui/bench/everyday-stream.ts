// Everyday typing as the service reports it, for the everyday benchmark: German text from the
// exercise generator with digits and punctuation mixed in, about one keystroke in twenty-five taken
// back and replaced, a break now and then, on the wrapping 32-bit input clock.
import {
  buildLessons,
  generateExercise,
  keyForChar,
  layoutById,
  makeRng,
  ngramModelFor,
  wordListFor,
} from '../src/core';
import type { AlltagKeyEvent } from '../src/everyday/analysis';

const EXTRA = '0123456789.,;:-!?"()/%&';

export function everydayStream(length: number, seed = 1, startT = 4_294_000_000): AlltagKeyEvent[] {
  const layout = layoutById('qwertz-de');
  const lessons = buildLessons(layout, 'de');
  const words = wordListFor('de');
  const model = ngramModelFor('de');
  const rng = makeRng(seed);
  const events: AlltagKeyEvent[] = [];
  let t = startT;
  const at = (gap: number) => (t = (t + gap) >>> 0);
  const press = (char: string) => {
    const location = keyForChar(char, layout);
    if (!location) return;
    events.push({
      kind: 'key',
      code: location.code,
      shift: location.level === 'shift',
      altgr: location.level === 'altgr',
      caps: false,
      t: at(90 + Math.floor(rng() * 350)),
    });
  };
  for (let text = 0; events.length < length; text++) {
    const lesson = lessons[lessons.length - 1];
    let chars = generateExercise(lesson, words, 120, makeRng(seed * 100_000 + text), model);
    chars = chars.replace(/ /g, () => (rng() < 0.08 ? EXTRA[Math.floor(rng() * EXTRA.length)] + ' ' : ' '));
    for (const char of chars) {
      if (rng() < 0.04) {
        press(lesson.chars[Math.floor(rng() * lesson.chars.length)]);
        events.push({ kind: 'backspace', t: at(200 + Math.floor(rng() * 500)) });
      }
      press(char);
    }
    events.push({ kind: 'break', t: at(3000 + Math.floor(rng() * 60_000)) });
  }
  return events.slice(0, length);
}
