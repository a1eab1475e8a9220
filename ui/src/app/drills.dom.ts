// The card "Üben nach Wahl" (confusions, slow pairs, a chosen set of keys, an own text) and the
// status line over the exercise text while practice runs beside the plan.
import {
  layoutById,
  ngramModelFor,
  offLayoutChars,
  parseKeyField,
  rankConfusions,
  shortcutKeys,
  slowPairs,
  TrainerTuning,
  typeableText,
  wordListFor,
  type Confusion,
  type KeyShortcut,
  type OffLayoutChoice,
  type SlowPair,
  type StatsSet,
} from '../core';
import { html, renderMarkup } from '../page/markup.dom';
import { byId } from '../page/elements.dom';
import type { KeyValueStore, Settings } from '../storage/settings';
import {
  confusionCount,
  confusionText,
  ConfusionDrill,
  KeySetPractice,
  loadOwnText,
  OwnTextPractice,
  ownTextFromFile,
  PairDrill,
  saveOwnText,
  sectionText,
  slowPairText,
  SOURCE_TEXTS,
  type GeneratorInputs,
  type OwnText,
} from './drills';
import { DRILL_TEXTS } from './drill-texts';
import type { Practice } from './practice';

export interface DrillsViewDeps {
  doc: Document;
  settings: Settings;
  practice: Practice;
  store: KeyValueStore | null;
  loadAlltag(layoutId: string): Promise<StatsSet>;
  focusText(): void;
}

const confusionItem = (c: Confusion, i: number) => html`
  <li class="drill-item">
    <span class="drill-what">${confusionText(c)}</span>
    <span class="drill-count">${confusionCount(c)}</span>
    <span class="tag tag-${c.source}">${SOURCE_TEXTS[c.source]}</span>
    <button type="button" class="btn btn-small" data-confusion="${i}" aria-label="${`Üben: ${confusionText(c)}`}">${DRILL_TEXTS.practise}</button>
  </li>`;

const pairItem = (p: SlowPair, i: number) => html`
  <li class="drill-item">
    <span class="drill-what">${slowPairText(p)}</span>
    <button type="button" class="btn btn-small" data-pair="${i}" aria-label="${`Üben: Paar ${p.pair}`}">${DRILL_TEXTS.practise}</button>
  </li>`;

const note = (text: string) => html`<li class="drill-empty">${text}</li>`;

/** Wires the card and the status line; `refresh` redraws the two lists from the statistics. */
export class DrillsView {
  private confusions: Confusion[] = [];
  private pairs: SlowPair[] = [];
  private readonly keyField: HTMLInputElement;
  private readonly ownField: HTMLTextAreaElement;
  private own: OwnText | null;
  private pickerLayout = '';

  constructor(private readonly deps: DrillsViewDeps) {
    const { doc } = deps;
    this.keyField = byId(doc, 'tastenFeld');
    this.ownField = byId(doc, 'eigenFeld');
    this.own = loadOwnText(deps.store);
    this.attach();
    this.showOwnStatus();
  }

  async refresh(): Promise<void> {
    const { settings, practice } = this.deps;
    const layoutId = settings.layoutId;
    let alltag: StatsSet | null = null;
    try {
      alltag = await this.deps.loadAlltag(layoutId);
    } catch {
      // Without the everyday figures the trainer's own still count.
    }
    this.confusions = rankConfusions(practice.stats, alltag);
    this.pairs = slowPairs(practice.stats.bigrams);
    const doc = this.deps.doc;
    renderMarkup(
      byId(doc, 'verwechslungen'),
      html`${this.confusions.length > 0 ? this.confusions.map(confusionItem) : [note(DRILL_TEXTS.fewConfusions)]}`,
    );
    renderMarkup(
      byId(doc, 'langsamePaare'),
      html`${this.pairs.length > 0 ? this.pairs.map(pairItem) : [note(DRILL_TEXTS.fewPairs)]}`,
    );
    this.drawPicker();
    this.showOwnStatus();
  }

  private inputs(): GeneratorInputs {
    const { settings, practice } = this.deps;
    const plan = practice.lessonsFor(layoutById(settings.layoutId), settings.language);
    const lesson = plan[Math.min(settings.lessonIndex, plan.length - 1)];
    return { taught: lesson.chars, words: wordListFor(settings.language), model: ngramModelFor(settings.language) };
  }

  private start(source: Parameters<Practice['practise']>[0]): void {
    this.deps.practice.practise(source);
    this.deps.focusText();
  }

  private attach(): void {
    const { doc, practice } = this.deps;
    const inputs = () => this.inputs();
    byId(doc, 'zumPlan').addEventListener('click', () => {
      practice.backToPlan();
      this.deps.focusText();
    });
    byId(doc, 'verwechslungen').addEventListener('click', (event) => {
      const index = (event.target as HTMLElement).closest<HTMLElement>('[data-confusion]')?.dataset.confusion;
      const c = index === undefined ? undefined : this.confusions[Number(index)];
      if (c) this.start(new ConfusionDrill(c, inputs));
    });
    byId(doc, 'langsamePaare').addEventListener('click', (event) => {
      const index = (event.target as HTMLElement).closest<HTMLElement>('[data-pair]')?.dataset.pair;
      const p = index === undefined ? undefined : this.pairs[Number(index)];
      if (p) this.start(new PairDrill(p.pair, inputs));
    });
    this.attachKeys(inputs);
    this.attachOwnText();
  }

  private layoutNow() {
    return layoutById(this.deps.settings.layoutId);
  }

  private attachKeys(inputs: () => GeneratorInputs): void {
    const { doc } = this.deps;
    const hint = byId(doc, 'tastenHinweis');
    doc.querySelectorAll<HTMLButtonElement>('[data-shortcut]').forEach((button) =>
      button.addEventListener('click', () => {
        const keys = shortcutKeys(this.layoutNow(), button.dataset.shortcut as KeyShortcut);
        const current = parseKeyField(this.keyField.value, this.layoutNow()).keys;
        this.setKeys([...current, ...keys.filter((k) => !current.includes(k))]);
      }),
    );
    byId(doc, 'tastenBild').addEventListener('click', (event) => {
      const key = (event.target as HTMLElement).closest<HTMLElement>('[data-key]')?.dataset.key;
      if (key === undefined) return;
      const current = parseKeyField(this.keyField.value, this.layoutNow()).keys;
      this.setKeys(current.includes(key) ? current.filter((k) => k !== key) : [...current, key]);
    });
    this.keyField.addEventListener('input', () => this.markPicker());
    byId(doc, 'tastenLeeren').addEventListener('click', () => this.setKeys([]));
    byId(doc, 'tastenUeben').addEventListener('click', () => {
      const { keys, unknown } = parseKeyField(this.keyField.value, this.layoutNow());
      if (keys.length === 0) {
        hint.textContent = DRILL_TEXTS.noKeys;
        return;
      }
      hint.textContent = unknown.length > 0 ? `Nicht auf dem Layout, ausgelassen: ${unknown.join(' ')}` : '';
      this.start(new KeySetPractice(keys, inputs));
    });
  }

  private setKeys(keys: readonly string[]): void {
    this.keyField.value = keys.join(' ');
    this.markPicker();
  }

  /**
   * The layout's keys as toggle buttons, row by row; drawn again after a layout change. They are no
   * Tab stops: four dozen of them would bury the rest of the page for a keyboard user, who has the
   * field and the shortcuts for the same choice.
   */
  private drawPicker(): void {
    const layout = this.layoutNow();
    if (this.pickerLayout === layout.id) return;
    this.pickerLayout = layout.id;
    const rows = [0, 1, 2, 3].map((row) =>
      layout.keys
        .filter((k) => k.row === row)
        .sort((a, b) => a.pos - b.pos)
        .map(
          (k) =>
            html`<button type="button" class="pick" data-key="${k.normal}" aria-pressed="false" tabindex="-1">${k.normal}</button>`,
        ),
    );
    renderMarkup(
      byId(this.deps.doc, 'tastenBild'),
      html`${rows.map((keys) => html`<div class="pick-row">${keys}</div>`)}`,
    );
    this.markPicker();
  }

  private markPicker(): void {
    const chosen = new Set(parseKeyField(this.keyField.value, this.layoutNow()).keys);
    this.deps.doc.querySelectorAll<HTMLButtonElement>('#tastenBild [data-key]').forEach((b) => {
      b.setAttribute('aria-pressed', String(chosen.has(b.dataset.key ?? '')));
    });
  }

  private attachOwnText(): void {
    const { doc, store } = this.deps;
    const status = byId(doc, 'eigenStatus');
    this.ownField.addEventListener('input', () => this.showOffLayout());
    byId<HTMLInputElement>(doc, 'eigenDatei').addEventListener('change', async (event) => {
      const input = event.currentTarget as HTMLInputElement;
      const file = input.files?.[0];
      input.value = '';
      if (!file) return;
      try {
        const bytes = new Uint8Array(await file.arrayBuffer());
        this.ownField.value = ownTextFromFile(bytes, (b) => new TextDecoder('utf-8', { fatal: true }).decode(b));
        status.textContent = `„${file.name}“ geladen. Mit „Üben“ geht es los.`;
        this.showOffLayout();
      } catch (error) {
        status.textContent = error instanceof Error ? error.message : String(error);
      }
    });
    byId(doc, 'eigenUeben').addEventListener('click', () => {
      const raw = this.ownField.value;
      let own = this.own;
      if (raw.trim() !== '') {
        const text = typeableText(raw, this.layoutNow(), this.choice());
        if (text === '') {
          status.textContent = DRILL_TEXTS.ownEmpty;
          return;
        }
        own = { text, section: 0 };
        if (!this.saveOwn(own)) return;
        this.ownField.value = '';
        this.showOffLayout();
      }
      if (own === null) {
        status.textContent = 'Füge zuerst einen Text ein oder öffne eine Textdatei.';
        return;
      }
      // Taken for another layout, the text may hold a character this one cannot type, which would
      // stop the run for good; such characters are left out of the practice (the stored text stays).
      own = { ...own, text: typeableText(own.text, this.layoutNow(), 'omit') };
      if (own.text === '') {
        status.textContent = DRILL_TEXTS.ownEmpty;
        return;
      }
      this.start(new OwnTextPractice(own, (next) => this.saveOwn(next), TrainerTuning.exerciseLength));
      this.showOwnStatus();
    });
    byId(doc, 'eigenEntfernen').addEventListener('click', () => {
      try {
        saveOwnText(store, null);
      } catch {
        // Nothing stored cannot be removed; the page forgets it either way.
      }
      this.own = null;
      this.ownField.value = '';
      this.showOffLayout();
      if (this.deps.practice.source?.kind === 'text') this.deps.practice.backToPlan();
      this.showOwnStatus();
      status.textContent = DRILL_TEXTS.ownRemoved;
    });
  }

  private choice(): OffLayoutChoice {
    const checked = this.deps.doc.querySelector<HTMLInputElement>('input[name="eigenWahl"]:checked');
    return checked?.value === 'omit' ? 'omit' : 'replace';
  }

  private saveOwn(own: OwnText): boolean {
    this.own = own;
    try {
      saveOwnText(this.deps.store, own);
      return true;
    } catch (error) {
      byId(this.deps.doc, 'eigenStatus').textContent = `Text nicht gespeichert: ${
        error instanceof Error ? error.message : String(error)
      }`;
      return false;
    } finally {
      this.showOwnStatus();
    }
  }

  /** Lists the characters of the pasted text the layout cannot type, with their plain forms. */
  private showOffLayout(): void {
    const { doc } = this.deps;
    const off = offLayoutChars(this.ownField.value, this.layoutNow());
    byId(doc, 'eigenZeichen').hidden = off.length === 0;
    byId(doc, 'eigenZeichenListe').textContent =
      off.length === 0
        ? ''
        : `Nicht auf dem Layout: ${off.map((c) => (c.plain === null ? `${c.char} (fällt weg)` : `${c.char} → ${c.plain}`)).join(', ')}`;
  }

  private showOwnStatus(): void {
    const status = byId(this.deps.doc, 'eigenStatus');
    const source = this.deps.practice.source;
    if (source instanceof OwnTextPractice) {
      status.textContent = sectionText(source.section, source.count);
      return;
    }
    if (this.own === null) {
      status.textContent = 'Kein eigener Text gespeichert. Er bleibt nur auf diesem Computer.';
      return;
    }
    const probe = new OwnTextPractice(this.own, () => {}, TrainerTuning.exerciseLength);
    status.textContent = `Gespeichert: ${sectionText(probe.section, probe.count)}. „Üben“ macht dort weiter.`;
  }
}
