// The rules the page's start-up and its setting controls follow: how a changed setting moves the
// settings, the lesson caught up after a lost save, and the store the data card wipes and imports through.
import type { Database } from '../storage/db';
import { KEY_PREFIX, lessonAfterStoredRun, SETTINGS_KEY, type KeyValueStore, type Settings } from '../storage/settings';
import { forgetPrepared } from './prepared';
import type { DailyGoal } from './daily';

/** The setting controls, by what they set. */
export const SETTING_NAMES = ['layout', 'mode', 'lang', 'lesson', 'stop'] as const;
export type SettingName = (typeof SETTING_NAMES)[number];

/** The choices the setting controls show. */
export type SettingChoice = Pick<Settings, 'layoutId' | 'mode' | 'language' | 'lessonIndex' | 'stopOnError'>;

/** Another layout or language has another lesson plan, which starts from the beginning. */
export function startsNewPlan(changed: SettingName): boolean {
  return changed === 'layout' || changed === 'lang';
}

/** Takes the controls' choices into the settings after one control changed. */
export function applySettingChange(settings: Settings, changed: SettingName, choice: SettingChoice): void {
  settings.layoutId = choice.layoutId;
  settings.mode = choice.mode;
  settings.language = choice.language;
  settings.stopOnError = choice.stopOnError;
  // Only a choice that changes the plan or the lesson moves the lesson; the others keep the index
  // in memory, which may be ahead of what the selector shows while a passed run is being saved.
  if (changed === 'lesson') settings.lessonIndex = choice.lessonIndex;
  else if (startsNewPlan(changed)) settings.lessonIndex = 0;
}

/**
 * Raises the lesson index to the one a stored run moved on to when the save of that move was lost
 * (a kill seconds after a pass). The lesson stays as it is when the history cannot be read.
 */
export async function catchUpLesson(
  db: Pick<Database, 'newestRunSince'>,
  settings: Settings,
  settingsStored: boolean,
  reportUnread: (error: unknown) => void,
): Promise<void> {
  // A record saved before such records kept their time may hold a later choice: nothing to compare.
  const since = typeof settings.savedAt === 'number' ? settings.savedAt : settingsStored ? null : -Infinity;
  if (since === null) return;
  try {
    const run = await db.newestRunSince(settings.layoutId, since);
    settings.lessonIndex = lessonAfterStoredRun(settings, settingsStored, run);
  } catch (error) {
    reportUnread(error);
  }
}

/** The store as the data card sees it, and whether the card has replaced the page's data. */
export interface DataCardStore {
  store: KeyValueStore;
  /** True once the card removed or wrote a page record: the page is about to reload with other data. */
  dataReplaced(): boolean;
}

/**
 * The store as the data card sees it. The card writes the settings only when it imports and
 * removes page keys only when it wipes everything; either way the page reloads next, and the
 * exercise prepared from the old data is dropped and none is kept any more, so that the next
 * start begins from the new data. A wipe also drops practice time still waiting for its save, so
 * that the save when the page is left cannot bring the daily log back; the log itself may not be
 * stored yet, so any removed page key counts.
 */
export function guardDataCardStore(store: KeyValueStore, daily: DailyGoal): DataCardStore {
  let replaced = false;
  const replace = () => {
    replaced = true;
    forgetPrepared(store);
  };
  return {
    store: {
      get length() {
        return store.length;
      },
      key: (index) => store.key(index),
      getItem: (key) => store.getItem(key),
      setItem(key, value) {
        if (key === SETTINGS_KEY) replace();
        store.setItem(key, value);
      },
      removeItem(key) {
        if (key.startsWith(KEY_PREFIX)) {
          replace();
          daily.discardUnsaved();
        }
        store.removeItem(key);
      },
    },
    dataReplaced: () => replaced,
  };
}
