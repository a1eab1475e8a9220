// The "Meine Daten" card on the page: its three controls, the status line, and the browser's
// download, confirmation, file reading and reload.
import {
  buildExport,
  DATA_TEXTS,
  EXPORT_MEDIA_TYPE,
  exportDoneText,
  exportFileName,
  importData,
  importFailedText,
  importingText,
  serializeExport,
  wipeAll,
} from './data';
import type { Database } from '../storage/db';
import type { AlltagPanel } from '../page/desktop-bridge';
import type { KeyValueStore } from '../storage/settings';
import type { CarriedFigures } from './summary';
import { carryFigures, sessionStore } from './summary.dom';
import { byId } from '../page/elements.dom';

export interface DataAdapters {
  download(name: string, text: string, mediaType: string): void;
  confirm(question: string): boolean;
  reload(): void;
  readFile(file: File): Promise<string>;
  /** Hands the summary's figures of an import to the page that the reload brings up. */
  carryFigures(figures: CarriedFigures): void;
}

export interface DataCardDeps extends Partial<DataAdapters> {
  db: Database;
  store: KeyValueStore | null;
  /** The everyday panel when it exists (inside the desktop shell). */
  panel(): AlltagPanel | null;
  wallNow?(): number;
  /** Reports failures that show no message (export, wipe); the developer console by default. */
  onError?(error: unknown): void;
}

/** The real adapters: a Blob behind a temporary download link, the browser's dialogs and reload. */
export function browserAdapters(win: Window): DataAdapters {
  return {
    download(name, text, mediaType) {
      const url = URL.createObjectURL(new Blob([text], { type: mediaType }));
      const link = win.document.createElement('a');
      link.href = url;
      link.download = name;
      link.style.display = 'none';
      win.document.body.append(link);
      link.click();
      link.remove();
      // Revoked later: some engines start reading the blob only after the click handler returns.
      win.setTimeout(() => URL.revokeObjectURL(url), 60000);
    },
    confirm: (question) => win.confirm(question),
    reload: () => win.location.reload(),
    readFile: (file) => file.text(),
    carryFigures: (figures) => carryFigures(sessionStore(win), figures, Date.now()),
  };
}

export interface DataCard {
  exportData(): Promise<void>;
  importFile(file: File | null | undefined): Promise<void>;
  wipe(): Promise<void>;
  /** True while an import or wipe holds the database (until the reload after success). */
  readonly busy: boolean;
}

/** Wires `export`, `import` and `wipe` with the status line `datenStatus`. */
export function attachDataCard(
  root: ParentNode,
  deps: DataCardDeps,
  win: Window | null = typeof window === 'undefined' ? null : window,
): DataCard {
  const real = win ? browserAdapters(win) : null;
  const adapter = <K extends keyof DataAdapters>(name: K): DataAdapters[K] => {
    const given = deps[name] ?? real?.[name];
    if (!given) throw new Error(`Kein ${name} verfügbar`);
    return given as DataAdapters[K];
  };
  const status = byId(root, 'datenStatus');
  const chooser = byId<HTMLInputElement>(root, 'import');
  const onError = deps.onError ?? ((error: unknown) => console.error('Tastora: Datenaktion fehlgeschlagen', error));
  const card: DataCard = {
    get busy() {
      return deps.db.busy;
    },

    // Database failures leave no file and no status text.
    async exportData() {
      const file = await buildExport(deps.db, deps.store, deps.wallNow);
      adapter('download')(exportFileName(file), serializeExport(file), EXPORT_MEDIA_TYPE);
      status.textContent = exportDoneText(file);
    },

    async importFile(file) {
      if (!file) return;
      try {
        // A syntax error is reported before the question: there is nothing to confirm yet.
        const doc: unknown = JSON.parse(await adapter('readFile')(file));
        if (!adapter('confirm')(DATA_TEXTS.importConfirm)) {
          // A declined import is no failure: an earlier import's message would now mislead.
          status.textContent = '';
          return;
        }
        status.textContent = importingText();
        const figures = await importData(
          doc,
          deps.db,
          deps.store,
          (written, total) => {
            status.textContent = importingText(written, total);
          },
          deps.wallNow,
        );
        // Optional: without it the reloaded page counts the figures from the history itself.
        (deps.carryFigures ?? real?.carryFigures)?.(figures);
      } catch (err) {
        status.textContent = importFailedText(err);
        return;
      }
      adapter('reload')();
    },

    async wipe() {
      if (!adapter('confirm')(DATA_TEXTS.wipeConfirm)) return;
      const panel = deps.panel();
      await wipeAll(deps.db, deps.store, panel ? () => panel.resetAlltag() : null);
      adapter('reload')();
    },
  };

  byId(root, 'export').addEventListener('click', () => {
    card.exportData().catch(onError);
  });
  chooser.addEventListener('change', () => {
    const file = chooser.files?.[0];
    // Emptied at once so that choosing the same file again starts a new import.
    chooser.value = '';
    card.importFile(file).catch(onError);
  });
  byId(root, 'wipe').addEventListener('click', () => {
    card.wipe().catch(onError);
  });
  return card;
}
