// Functions that run inside the page under test (handed to `page.evaluate` or `waitForFunction`).
// They are self-contained, so both the browser tests and the desktop tests, which use different
// playwright versions, can pass them to their page.

/**
 * The page database's stores, read over a connection of the test's own. Fails, rather than
 * creating an empty database the page could no longer upgrade, when the page has not opened it yet.
 */
export function readStores(names: string[]): Promise<Record<string, unknown[]>> {
  return new Promise((resolve, reject) => {
    const open = indexedDB.open('tastora');
    open.onupgradeneeded = () => open.transaction?.abort();
    open.onerror = () => reject(new Error(`Datenbank "tastora" nicht lesbar: ${open.error?.message}`));
    open.onsuccess = () => {
      const db = open.result;
      try {
        const tx = db.transaction(names);
        const out: Record<string, unknown[]> = {};
        for (const name of names) {
          const request = tx.objectStore(name).getAll();
          request.onsuccess = () => (out[name] = request.result);
        }
        tx.oncomplete = () => {
          db.close();
          resolve(out);
        };
        tx.onabort = () => {
          db.close();
          reject(tx.error);
        };
      } catch (error) {
        // A store that does not exist throws here, not in an event.
        db.close();
        reject(error);
      }
    };
  });
}

/**
 * Puts records into the page database's stores beside the page's own connection, as earlier
 * sessions would have left them: keyed records under their key, history entries under new keys.
 * Fails like `readStores` when the page has not opened the database yet.
 */
export function writeStores(records: Record<string, unknown[]>): Promise<void> {
  return new Promise((resolve, reject) => {
    const open = indexedDB.open('tastora');
    open.onupgradeneeded = () => open.transaction?.abort();
    open.onerror = () => reject(new Error(`Datenbank "tastora" nicht beschreibbar: ${open.error?.message}`));
    open.onsuccess = () => {
      const db = open.result;
      try {
        const names = Object.keys(records);
        const tx = db.transaction(names, 'readwrite');
        for (const name of names) {
          const store = tx.objectStore(name);
          for (const record of records[name]) store.put(record);
        }
        tx.oncomplete = () => {
          db.close();
          resolve();
        };
        tx.onabort = () => {
          db.close();
          reject(tx.error);
        };
      } catch (error) {
        db.close();
        reject(error);
      }
    };
  });
}

/** The shown exercise, and the index of the character marked current (-1 when none is: run finished). */
export function readExercise(): { text: string; cursor: number } {
  const chars = Array.from(document.getElementById('text')?.children ?? []);
  return {
    text: chars.map((el) => el.textContent ?? '').join(''),
    cursor: chars.findIndex((el) => el.classList.contains('cur')),
  };
}

/** Start-up is through when an exercise is shown and the text element has the keyboard focus. */
export function exerciseReady(): boolean {
  const text = document.getElementById('text');
  return !!text && text.children.length > 0 && document.activeElement === text;
}
