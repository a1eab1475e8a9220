// Functions that run inside the page under test (handed to `page.evaluate` or `waitForFunction`).
// They are self-contained, so both the browser tests and the desktop tests, which use different
// playwright versions, can pass them to their page.

/** The page database's stores, read over a connection of the test's own. */
export function readStores(names: string[]): Promise<Record<string, unknown[]>> {
  return new Promise((resolve, reject) => {
    const open = indexedDB.open('tastora');
    open.onerror = () => reject(open.error);
    open.onsuccess = () => {
      const db = open.result;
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
      tx.onerror = () => reject(tx.error);
    };
  });
}

/** Start-up is through when an exercise is shown and the text element has the keyboard focus. */
export function exerciseReady(): boolean {
  const text = document.getElementById('text');
  return !!text && text.children.length > 0 && document.activeElement === text;
}
