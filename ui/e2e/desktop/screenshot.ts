// Takes the software-centre screenshot of the program: the real program under Xvfb, a fresh learner
// a few characters into the first exercise (one of them mistyped), the window's content as PNG.
// Usage (after the build, as for the desktop tests): npx tsx ui/e2e/desktop/screenshot.ts packaging/screenshots/trainer.png
import { attach, exerciseText, launch, makeHome, pressKey, removeHome, startDisplay, typeText } from './program';

const out = process.argv[2];
if (!out) throw new Error('Aufruf: npx tsx ui/e2e/desktop/screenshot.ts AUSGABE.png');

const display = await startDisplay();
const home = makeHome();
const run = await launch(display, home);
try {
  const app = await attach(run);
  const text = await exerciseText(app.page);
  const typed = text.slice(0, Math.min(14, text.length - 1));
  await typeText(app.session, typed.slice(0, 5));
  await pressKey(app.session, 'Quote', 'ä');
  await typeText(app.session, typed.slice(5));
  await app.page.screenshot({ path: out });
  await app.detach();
  console.log(`Bildschirmfoto: ${out}`);
} finally {
  await run.stop();
  removeHome(home);
  await display.stop();
}
