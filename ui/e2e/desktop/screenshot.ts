// Takes the software-centre screenshot of the program: the real program under Xvfb, a fresh learner
// a few characters into the first exercise (one key mistyped), the window's content as PNG.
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
  // At a beginner's pace, so that the figures on the page look like a real first minute.
  const typed = text.slice(0, Math.min(14, text.length - 1));
  for (const [i, char] of [...typed].entries()) {
    if (i === 5) await pressKey(app.session, 'Quote', 'ä');
    await typeText(app.session, char);
    await new Promise((done) => setTimeout(done, 330));
  }
  // The exercise, the finger hint and the on-screen keyboard together, as a learner scrolls to them.
  await app.page.evaluate(() =>
    window.scrollTo(0, document.getElementById('text')!.getBoundingClientRect().top + window.scrollY - 200),
  );
  await app.page.screenshot({ path: out });
  await app.detach();
  console.log(`Bildschirmfoto: ${out}`);
} finally {
  await run.stop();
  removeHome(home);
  await display.stop();
}
