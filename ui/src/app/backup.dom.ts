// Backups on the page: made after runs and before an import or a wipe, offered back at start-up
// when the data is gone, listed in the data card; in a plain browser, the tip to export instead.
import {
  BACKUP_TEXTS,
  backupDue,
  backupRowText,
  backupToOffer,
  restoreQuestion,
  tipDue,
  writeBackup,
  type BackupInfo,
  type BackupKind,
} from './backup';
import { buildExport, DATA_TEXTS, importData, importFailedText, type ExportFile } from './data';
import type { Database } from '../storage/db';
import { KEY_PREFIX, type KeyValueStore } from '../storage/settings';
import type { ShellBridge } from '../page/desktop-bridge';
import { byId } from '../page/elements.dom';

/** Set by the first export; the browser's tip stops for good then. */
export const EXPORTED_KEY = `${KEY_PREFIX}exportiert`;
/** Set in the session just before a wipe, so that the reload after it offers no backup. */
const WIPED_KEY = 'tastora:gewischt';
const TIP_KEY = `${KEY_PREFIX}sicherungTipp`;

export interface BackupDeps {
  doc: Document;
  win: Window;
  bridge: ShellBridge | null;
  db: Database;
  store: KeyValueStore | null;
  confirm?(question: string): boolean;
}

export class PageBackups {
  private lastBackupAt: number | null = null;
  private writing: Promise<unknown> = Promise.resolve();
  private listed: BackupInfo[] = [];

  constructor(private readonly deps: BackupDeps) {}

  /** Lists the desktop program's backups in the data card; none in a plain browser. */
  async refreshList(): Promise<BackupInfo[]> {
    const { bridge, doc } = this.deps;
    if (!bridge) return [];
    try {
      const listed = await bridge.invoke<unknown>('sicherung_list');
      // An older program without backups answers with an error or nothing.
      this.listed = Array.isArray(listed) ? (listed as BackupInfo[]) : [];
    } catch (error) {
      console.error('Tastora: Sicherungen nicht lesbar', error);
      this.listed = [];
    }
    const newest = this.listed.find((b) => !b.damaged);
    if (newest && this.lastBackupAt === null) this.lastBackupAt = Date.parse(newest.madeAt);
    renderList(doc, this.listed, (backup) => void this.restoreFromCard(backup));
    return this.listed;
  }

  /** After each finished run: a routine backup when one is due, or the browser's weekly tip. */
  afterRun(now = Date.now()): void {
    if (!this.deps.bridge) {
      this.maybeShowTip(now);
      return;
    }
    if (!backupDue(this.lastBackupAt, now)) return;
    this.lastBackupAt = now;
    void this.make('daily').catch((error) => console.error('Tastora: Sicherung fehlgeschlagen', error));
  }

  /** Just before an import or a wipe. A failure is logged and does not stop the change. */
  async beforeChange(kind: Extract<BackupKind, 'before-import' | 'before-wipe'>): Promise<void> {
    if (!this.deps.bridge) return;
    // A wipe is the learner's own choice: the reload after it must not offer the data back. The
    // session's storage outlives that reload but not the program, so a later loss is still offered.
    if (kind === 'before-wipe') {
      try {
        this.deps.win.sessionStorage.setItem(WIPED_KEY, '1');
      } catch {
        // Without it the page offers the backup after the wipe; "Neu beginnen" answers that.
      }
    }
    try {
      await this.make(kind);
    } catch (error) {
      console.error('Tastora: Sicherung vor der Änderung fehlgeschlagen', error);
    }
  }

  private takeWiped(): boolean {
    try {
      const wiped = this.deps.win.sessionStorage.getItem(WIPED_KEY) === '1';
      this.deps.win.sessionStorage.removeItem(WIPED_KEY);
      return wiped;
    } catch {
      return false;
    }
  }

  /**
   * The program asks for a last backup when it quits normally and ends once the page answers with
   * "beenden" (or after a few seconds without an answer). A page without any data has nothing to
   * keep and answers at once.
   */
  watchQuit(): void {
    const { bridge } = this.deps;
    if (!bridge) return;
    bridge.listen('sicherung_beenden', () => void this.beforeQuit(bridge));
  }

  private async beforeQuit(bridge: ShellBridge): Promise<void> {
    try {
      // The program waits for this answer only a few seconds: no yielding between the parts.
      const file = await buildExport(this.deps.db, this.deps.store);
      if (file.history.length > 0 || file.progress.length > 0) await this.make('quit', file);
    } catch (error) {
      console.error('Tastora: Sicherung beim Beenden fehlgeschlagen', error);
    }
    await bridge.invoke('beenden').catch(() => undefined);
  }

  markExported(): void {
    try {
      this.deps.store?.setItem(EXPORTED_KEY, '1');
    } catch {
      // Only the tip depends on it.
    }
  }

  /**
   * At start-up, when the page found no data: offers the newest backup that holds some and waits
   * for the learner's answer. Resolves true when a restore reloads the page.
   */
  async offerRestore(): Promise<boolean> {
    if (this.takeWiped()) {
      void this.refreshList();
      return false;
    }
    const offer = backupToOffer(await this.refreshList());
    if (!offer) return false;
    const answer = await showOffer(this.deps.doc, restoreQuestion(offer));
    if (answer !== 'restore') return false;
    return this.restore(offer);
  }

  private async restoreFromCard(backup: BackupInfo): Promise<void> {
    const confirm = this.deps.confirm ?? ((q: string) => this.deps.win.confirm(q));
    if (!confirm(DATA_TEXTS.importConfirm)) return;
    await this.restore(backup);
  }

  /** Through the import's all-or-nothing path; the page reloads on success. */
  private async restore(backup: BackupInfo): Promise<boolean> {
    const { bridge, db, store, doc, win } = this.deps;
    const status = byId(doc, 'datenStatus');
    try {
      const file = await bridge!.invoke<unknown>('sicherung_read', { name: backup.name });
      await importData(file, db, store);
    } catch (error) {
      status.textContent = BACKUP_TEXTS.restoreFailed + importFailedText(error).slice(DATA_TEXTS.importFailed.length);
      return false;
    }
    win.location.reload();
    return true;
  }

  private make(kind: BackupKind, built?: ExportFile): Promise<void> {
    const { bridge, db, store } = this.deps;
    const next = this.writing.then(async () => {
      const yieldTask = () => new Promise<void>((resolve) => this.deps.win.setTimeout(resolve, 0));
      const file = built ?? (await buildExport(db, store, Date.now, yieldTask));
      await writeBackup(bridge!, file, kind, yieldTask);
      await this.refreshList();
    });
    this.writing = next.catch(() => undefined);
    return next;
  }

  private maybeShowTip(now: number): void {
    const { store, doc } = this.deps;
    if (!store) return;
    const last = Number(store.getItem(TIP_KEY));
    if (!tipDue(store.getItem(EXPORTED_KEY) !== null, Number.isFinite(last) && last > 0 ? last : null, now)) return;
    try {
      store.setItem(TIP_KEY, String(now));
    } catch {
      return;
    }
    byId(doc, 'datenStatus').textContent = BACKUP_TEXTS.tip;
  }
}

function renderList(doc: Document, backups: BackupInfo[], restore: (backup: BackupInfo) => void): void {
  const host = byId(doc, 'sicherungen');
  host.hidden = false;
  const title = doc.createElement('h3');
  title.textContent = BACKUP_TEXTS.title;
  const list = doc.createElement('ul');
  list.className = 'sicherungen-liste';
  for (const backup of backups) {
    const item = doc.createElement('li');
    const text = doc.createElement('span');
    text.textContent = backupRowText(backup);
    item.append(text);
    if (!backup.damaged) {
      const button = doc.createElement('button');
      button.type = 'button';
      button.className = 'btn btn-secondary';
      button.textContent = BACKUP_TEXTS.restore;
      button.addEventListener('click', () => restore(backup));
      item.append(button);
    }
    list.append(item);
  }
  if (backups.length === 0) {
    const none = doc.createElement('p');
    none.className = 'help';
    none.textContent = BACKUP_TEXTS.none;
    host.replaceChildren(title, none);
  } else {
    host.replaceChildren(title, list);
  }
}

/** The offer as a card of the page above the practice, answered by one of its two buttons. */
function showOffer(doc: Document, question: string): Promise<'restore' | 'afresh'> {
  const card = doc.createElement('section');
  card.className = 'card sicherung-angebot';
  card.setAttribute('role', 'alertdialog');
  card.setAttribute('aria-labelledby', 'sicherungFrage');
  const text = doc.createElement('p');
  text.id = 'sicherungFrage';
  text.textContent = question;
  const actions = doc.createElement('div');
  actions.className = 'actions';
  const restore = doc.createElement('button');
  restore.type = 'button';
  restore.id = 'sicherungWiederherstellen';
  restore.className = 'btn btn-primary';
  restore.textContent = BACKUP_TEXTS.restore;
  const afresh = doc.createElement('button');
  afresh.type = 'button';
  afresh.id = 'sicherungNeu';
  afresh.className = 'btn btn-secondary';
  afresh.textContent = BACKUP_TEXTS.startAfresh;
  actions.append(restore, afresh);
  card.append(text, actions);
  const app = byId(doc, 'app');
  app.prepend(card);
  restore.focus();
  return new Promise((resolve) => {
    restore.addEventListener('click', () => {
      restore.disabled = afresh.disabled = true;
      resolve('restore');
    });
    afresh.addEventListener('click', () => {
      card.remove();
      resolve('afresh');
    });
  });
}
