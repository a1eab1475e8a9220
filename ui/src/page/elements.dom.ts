// Finding the page's elements: each module looks up the elements it works on by their ids once.

/** The element with the id below `root`; a missing one is a fault of the page's markup. */
export function byId<T extends HTMLElement = HTMLElement>(root: ParentNode, id: string): T {
  const el = root.querySelector<T>(`#${id}`);
  if (!el) throw new Error(`Element #${id} fehlt`);
  return el;
}
