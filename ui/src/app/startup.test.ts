import { describe, expect, it } from 'vitest';
import { defaultSettings } from '../storage/settings';
import { applySettingChange, type SettingChoice, type SettingName } from './startup';

describe('applySettingChange', () => {
  // The selector still shows lesson 2 while the settings in memory are already at 3 (a pass being saved).
  const choice: SettingChoice = {
    layoutId: 'qwerty-us',
    mode: 'system',
    language: 'en',
    lessonIndex: 2,
    stopOnError: true,
  };
  it.each<{ changed: SettingName; lessonIndex: number }>([
    { changed: 'lesson', lessonIndex: 2 },
    { changed: 'layout', lessonIndex: 0 },
    { changed: 'lang', lessonIndex: 0 },
    { changed: 'mode', lessonIndex: 3 },
    { changed: 'stop', lessonIndex: 3 },
  ])('a change of $changed takes every choice and leaves the lesson at $lessonIndex', ({ changed, lessonIndex }) => {
    const settings = { ...defaultSettings(), lessonIndex: 3 };
    applySettingChange(settings, changed, choice);
    expect(settings).toEqual({ ...defaultSettings(), ...choice, lessonIndex });
  });
});
