// The heat map's controls under the on-screen keyboard, its legend and the finger chart; the keys
// themselves are only given a step and a tooltip, so the keyboard's own drawing stays as it is.
import type { Layout, StatsSet } from '../core';
import { byId } from '../page/elements.dom';
import {
  fingerRates,
  HEAT_TEXTS,
  keyHeat,
  LEGENDS,
  NO_DATA_TEXT,
  SOURCE_TEXTS,
  weakestKeys,
  type HeatMode,
  type HeatSource,
} from './heatmap';
import { html, renderMarkup, type Markup } from '../page/markup.dom';
import { entryList } from '../page/format';

const segmented = <T extends string>(name: string, label: string, texts: Readonly<Record<T, string>>, selected: T) =>
  html`<div class="segmented" role="group" aria-label="${label}">${(Object.keys(texts) as T[]).map(
    (value) =>
      html`<button type="button" class="btn btn-secondary" data-${name}="${value}" aria-pressed="${String(value === selected)}">${texts[value]}</button>`,
  )}</div>`;

export function heatCard(): Markup {
  return html`
    <section id="tastenKarte" class="card heat" aria-labelledby="tastenKarteTitel">
      <div class="card-head">
        <h2 id="tastenKarteTitel">Tastatur</h2>
        ${segmented('heat', 'Ansicht der Tastatur', HEAT_TEXTS, 'finger')}
        <div id="heatQuelle" hidden>${segmented('source', 'Statistik', SOURCE_TEXTS, 'trainer')}</div>
      </div>
      <div class="heat-body">
        <div>
          <ul id="heatLegende" class="heat-legend" hidden></ul>
          <p id="heatText" class="help" role="status"></p>
        </div>
        <div class="finger-chart">
          <h3 class="chart-title">Fehler je Finger</h3>
          <ul id="fingerFehler" class="finger-bars"></ul>
        </div>
      </div>
    </section>
  `;
}

export interface HeatData {
  layout: Layout;
  stats: StatsSet;
}

/** The controls and what they show; `show` is called with the statistics of the chosen source. */
export class HeatMapView {
  mode: HeatMode = 'finger';
  source: HeatSource = 'trainer';
  private readonly legend: HTMLElement;
  private readonly text: HTMLElement;
  private readonly fingers: HTMLElement;
  private readonly sourceBox: HTMLElement;

  constructor(
    private readonly root: HTMLElement,
    private readonly kbd: HTMLElement,
    onChange: () => void,
  ) {
    this.legend = byId(root, 'heatLegende');
    this.text = byId(root, 'heatText');
    this.fingers = byId(root, 'fingerFehler');
    this.sourceBox = byId(root, 'heatQuelle');
    const wire = (attr: 'heat' | 'source', set: (value: string) => void) => {
      const buttons = Array.from(root.querySelectorAll<HTMLButtonElement>(`button[data-${attr}]`));
      for (const button of buttons) {
        button.addEventListener('click', () => {
          set(button.dataset[attr] ?? '');
          for (const b of buttons) b.setAttribute('aria-pressed', String(b === button));
          onChange();
        });
      }
    };
    wire('heat', (v) => (this.mode = v as HeatMode));
    wire('source', (v) => (this.source = v as HeatSource));
  }

  /** The source switch shows only where there are everyday statistics. */
  offerAlltag(offered: boolean): void {
    this.sourceBox.hidden = !offered;
    if (!offered) this.source = 'trainer';
  }

  show({ layout, stats }: HeatData): void {
    const keyEls = Array.from(this.kbd.querySelectorAll<HTMLElement>('.key[data-code]'));
    const heated = this.mode !== 'finger';
    this.kbd.classList.toggle('is-heat', heated);
    this.legend.hidden = !heated;
    if (this.mode === 'finger') {
      for (const el of keyEls) {
        if (el.dataset.fingerTitle !== undefined) el.title = el.dataset.fingerTitle;
        delete el.dataset.heat;
      }
      this.text.textContent = '';
    } else {
      const heat = keyHeat(layout, stats.keys, this.mode);
      for (const el of keyEls) {
        const h = heat.get(el.dataset.code ?? '');
        if (el.dataset.fingerTitle === undefined) el.dataset.fingerTitle = el.title;
        el.dataset.heat = h && h.level !== null ? String(h.level) : 'none';
        if (h) el.title = h.title;
      }
      const doc = this.root.ownerDocument;
      const items = [...LEGENDS[this.mode], NO_DATA_TEXT].map((text, i) => {
        const li = doc.createElement('li');
        li.dataset.heat = i < 5 ? String(i) : 'none';
        li.textContent = text;
        return li;
      });
      this.legend.replaceChildren(...items);
      const weakest = weakestKeys(heat, layout, this.mode);
      const what = this.mode === 'errors' ? 'Die meisten Fehler' : 'Am langsamsten';
      this.text.textContent = weakest.length > 0 ? `${what}: ${entryList(weakest)}` : 'Keine Taste fällt deutlich ab.';
    }
    this.showFingers(stats);
  }

  private showFingers(stats: StatsSet): void {
    const rates = fingerRates(stats.fingers);
    const max = Math.max(0.05, ...rates.map((r) => r.rate));
    renderMarkup(
      this.fingers,
      rates.length === 0
        ? html`<li class="help">${NO_DATA_TEXT}</li>`
        : html`${rates.map(
            (r) =>
              html`<li data-finger="${r.finger}"><span class="finger-name">${r.name}</span><span class="finger-bar"><span style="width: ${((r.rate / max) * 100).toFixed(1)}%"></span></span><strong>${Math.round(r.rate * 100)} %</strong></li>`,
          )}`,
    );
  }
}
