// Markup built from templates whose texts are escaped, and its rendering into an element.
/** Markup whose text parts have been escaped; only `html` makes it. */
export class Markup {
  constructor(readonly text: string) {}
}

const ENTITIES: Record<string, string> = { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' };

type Part = string | number | Markup | readonly Markup[];

function piece(part: Part): string {
  if (part instanceof Markup) return part.text;
  if (Array.isArray(part)) return part.map((m: Markup) => m.text).join('');
  return String(part).replace(/[&<>"']/g, (c) => ENTITIES[c]);
}

/**
 * A template of markup: interpolated texts are escaped, interpolated markup is taken as it is.
 * Comments and the white space between two tags exist only for the reader and are dropped.
 */
export function html(strings: TemplateStringsArray, ...parts: Part[]): Markup {
  let text = strings[0];
  for (let i = 0; i < parts.length; i++) text += piece(parts[i]) + strings[i + 1];
  return new Markup(
    text
      .replace(/<!--[\s\S]*?-->/g, '')
      .replace(/>\s+</g, '><')
      .trim(),
  );
}

export const option = (value: string | number, text: string) => html`<option value="${value}">${text}</option>`;

/** A row of a card's list: the label, and the bold value with its id. */
export const listItem = (label: string, id: string, initial: string) =>
  html`<li class="item"><span>${label}</span><strong id="${id}">${initial}</strong></li>`;

/** Replaces the element's children by the elements of the markup. */
export function renderMarkup(root: HTMLElement, markup: Markup): void {
  const template = root.ownerDocument.createElement('template');
  template.innerHTML = markup.text;
  root.replaceChildren(template.content);
}
