import { describe, expect, it } from 'vitest';
import { panelTexts, type PanelTexts } from './panel-texts';

describe('texts by platform', () => {
  it('Linux names no Windows account, no corner of the screen, login instead of Windows, what an exclusion may name and the accessibility switch', () => {
    const windows = panelTexts('windows');
    const linux = panelTexts('linux');
    const differing = (Object.keys(windows) as Array<keyof PanelTexts>).filter(
      (k) => JSON.stringify(windows[k]) !== JSON.stringify(linux[k]),
    );
    expect(differing).toEqual([
      'pauseAfter',
      'ownAccount',
      'browserFields',
      'autostartLabel',
      'listHelpBefore',
      'listHelpExample',
      'listHelpAfter',
    ]);
    expect(linux.listHelpBefore).toContain('Fensterklasse oder Anwendungsname');
    expect(linux.browserFields).toMatch(
      /schaltet der Trainer die Barrierefreiheit der Sitzung ein, .* und danach wieder aus\.$/,
    );
    expect(windows.autostartLabel).toBe(' Mit Windows starten');
    expect(linux.autostartLabel).toBe(' Beim Anmelden starten');
    expect(linux.pauseAfter).toBe(' oder über das Symbol im Infobereich.');
    expect(linux.ownAccount).toMatch(/^Nutze den Alltagsmodus nur in deinem eigenen Benutzerkonto, nicht/);
    expect(JSON.stringify(linux)).not.toContain('Windows');
  });
});
