// The set-up every desktop test file shares: one Xvfb for the file, and after each test the pages
// detached, the programs stopped and the test's home removed, so that no test sees another's files.
//
//   const desk = useDisplay();                      // at the top of the file
//   desk.home ||= makeHome();                       // in a test
//   desk.runs.push(await launch(desk.display, desk.home));
import { afterAll, afterEach, beforeAll } from 'vitest';
import { assertBuilt, removeHome, startDisplay, type Attached, type Display, type Run } from './program';

export interface DesktopTest {
  /** The file's X server, started before its first test. */
  display: Display;
  /** The running test's home, '' until the test makes one. */
  home: string;
  /** Programs the test started; stopped after it. */
  runs: Run[];
  /** Pages the test attached to; detached after it, before the programs stop. */
  attached: Attached[];
}

/** Registers the file's hooks; `cleanUp` runs after each test once its programs have stopped. */
export function useDisplay(cleanUp?: () => void): DesktopTest {
  const desk: DesktopTest = { display: undefined as unknown as Display, home: '', runs: [], attached: [] };
  beforeAll(async () => {
    assertBuilt();
    desk.display = await startDisplay();
  });
  afterAll(async () => {
    await desk.display?.stop();
  });
  afterEach(async () => {
    for (const a of desk.attached.splice(0)) await a.detach().catch(() => undefined);
    for (const run of desk.runs.splice(0)) await run.stop();
    cleanUp?.();
    if (desk.home) removeHome(desk.home);
    desk.home = '';
  });
  return desk;
}
