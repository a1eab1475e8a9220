// The page's script: starts the trainer on the real document, storage and database. The everyday
// panel's module is loaded only inside the desktop program, when the panel is first created.
import { benchRecord, SCRIPT_START_MARK } from './measure.dom';
import { startTrainer } from './main.dom';
import { pageStore } from '../storage/settings.dom';
import { TastoraDb } from '../storage/db.dom';

function boot(): void {
  performance.mark(SCRIPT_START_MARK);
  try {
    startTrainer({
      doc: document,
      win: window,
      store: pageStore(),
      db: new TastoraDb(indexedDB),
      createPanel: async (options) => (await import('../everyday/panel-host.dom')).createAlltagPanel(options),
      bench: benchRecord(window),
    });
  } catch (error) {
    console.error('Tastora konnte nicht starten', error);
  }
}

// A module script runs once the document is parsed.
boot();
