// The goal card and its two banners on the page, and the page events that concern the daily goal.
import type { DailyGoal, DailyView } from './daily';
import type { Settings } from '../storage/settings';
import { byId } from '../page/elements.dom';

/** The goal card and the two banners as rendered by the page. */
export function bindDailyView(root: ParentNode): DailyView {
  const text = byId(root, 'tzText');
  const bar = byId(root, 'tzBar');
  const fill = bar.querySelector<HTMLElement>('.bar-fill');
  const pause = byId(root, 'pause');
  const done = byId(root, 'geschafft');
  const doneText = byId(root, 'geschafftText');
  return {
    render(display) {
      text.textContent = display.text;
      if (fill) fill.style.width = `${display.percent}%`;
      bar.setAttribute('aria-valuenow', String(display.percent));
      bar.setAttribute('aria-valuetext', display.text);
      bar.classList.toggle('is-done', display.done);
    },
    setBreakVisible(visible) {
      pause.hidden = !visible;
    },
    showDone(message) {
      doneText.textContent = message;
      done.hidden = false;
    },
    hideDone() {
      done.hidden = true;
    },
  };
}

export interface DailyControls {
  /** The page's one settings record, changed in place. */
  settings: Settings;
  saveSettings(settings: Settings): void;
  newExercise(): void;
  focusText(): void;
}

/**
 * Wires the goal select and the two banner buttons, refreshes the display when the page's
 * visibility changes or the window gains the focus (a page left open over midnight then shows the
 * new day), and saves unsaved practice time when the page is hidden or left. Returns a function
 * that removes the listeners.
 */
export function attachDailyControls(
  root: ParentNode,
  daily: DailyGoal,
  controls: DailyControls,
  win: Window | null = typeof window === 'undefined' ? null : window,
): () => void {
  const select = byId<HTMLSelectElement>(root, 'goalMin');
  const pauseOk = byId(root, 'pauseOk');
  const more = byId(root, 'geschafftMore');
  select.value = String(controls.settings.dailyGoalMin);

  const onGoal = () => {
    controls.settings.dailyGoalMin = Number(select.value);
    controls.saveSettings(controls.settings);
    daily.refresh();
  };
  const onPauseOk = () => {
    daily.continuePractice();
    controls.focusText();
  };
  const onMore = () => {
    daily.hideDone();
    controls.newExercise();
    controls.focusText();
  };
  const onWake = () => daily.refresh();
  // A hidden page may be discarded or closed without further notice: its practice time is saved now.
  const onVisibility = () => {
    if (win?.document.visibilityState === 'hidden') daily.flush();
    daily.refresh();
  };
  const onLeave = () => daily.flush();

  select.addEventListener('change', onGoal);
  pauseOk.addEventListener('click', onPauseOk);
  more.addEventListener('click', onMore);
  win?.document.addEventListener('visibilitychange', onVisibility);
  win?.addEventListener('focus', onWake);
  win?.addEventListener('pagehide', onLeave);
  return () => {
    select.removeEventListener('change', onGoal);
    pauseOk.removeEventListener('click', onPauseOk);
    more.removeEventListener('click', onMore);
    win?.document.removeEventListener('visibilitychange', onVisibility);
    win?.removeEventListener('focus', onWake);
    win?.removeEventListener('pagehide', onLeave);
  };
}
