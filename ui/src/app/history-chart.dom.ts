// The "Verlauf" card on the page: speed and accuracy per run and the daily minutes, drawn with uPlot
// on canvas. Built after the first exercise stands and redrawn after runs, never in a key handler.
import type uPlot from 'uplot';
import { byId } from '../page/elements.dom';
import { chartCaption, RANGE_TEXTS, type ChartRange, type DayColumns, type RunColumns } from './history-chart';
import { html, type Markup } from '../page/markup.dom';

export const CHART_TITLE = 'Verlauf';
/** Performance measure of each drawing of the card, read by the chart benchmark. */
export const CHART_MEASURE = 'tastora:chart';

const RUN_HEIGHT = 240;
const DAY_HEIGHT = 140;

const GERMAN_DATES: uPlot.DateNames = {
  MMMM: [
    'Januar',
    'Februar',
    'März',
    'April',
    'Mai',
    'Juni',
    'Juli',
    'August',
    'September',
    'Oktober',
    'November',
    'Dezember',
  ],
  MMM: ['Jan', 'Feb', 'Mär', 'Apr', 'Mai', 'Jun', 'Jul', 'Aug', 'Sep', 'Okt', 'Nov', 'Dez'],
  WWWW: ['Sonntag', 'Montag', 'Dienstag', 'Mittwoch', 'Donnerstag', 'Freitag', 'Samstag'],
  WWW: ['So', 'Mo', 'Di', 'Mi', 'Do', 'Fr', 'Sa'],
};

export function chartCard(): Markup {
  const ranges = (Object.keys(RANGE_TEXTS) as ChartRange[]).map(
    (range) =>
      html`<button type="button" class="btn btn-secondary" data-range="${range}" aria-pressed="${String(range === 'month')}">${RANGE_TEXTS[range]}</button>`,
  );
  return html`
    <section id="verlauf" class="card verlauf" aria-labelledby="verlaufTitel">
      <div class="card-head">
        <h2 id="verlaufTitel">${CHART_TITLE}</h2>
        <div class="segmented" role="group" aria-label="Zeitraum">${ranges}</div>
      </div>
      <div id="verlaufLaeufe" class="chart" aria-hidden="true"></div>
      <h3 class="chart-title">Übungsminuten der letzten 14 Tage</h3>
      <div id="verlaufTage" class="chart" aria-hidden="true"></div>
      <p id="verlaufText" class="help chart-caption"></p>
    </section>
  `;
}

/** The theme's colours as the canvas needs them (it cannot read custom properties). */
function palette(win: Window, el: Element) {
  const style = win.getComputedStyle(el);
  const get = (name: string, fallback: string) => style.getPropertyValue(name).trim() || fallback;
  return {
    text: get('--c-text', '#e5ecf5'),
    muted: get('--c-muted', '#9ba1ab'),
    grid: get('--c-border', '#404650'),
    wpm: get('--c-primary', '#7dd3fc'),
    acc: get('--c-accent', '#fbbf24'),
    good: get('--c-success', '#2e9e5b'),
    font: `12px ${get('--font-body', 'system-ui, sans-serif')}`,
  };
}

type Palette = ReturnType<typeof palette>;

function axis(colors: Palette, extra: uPlot.Axis = {}): uPlot.Axis {
  return {
    stroke: colors.muted,
    font: colors.font,
    grid: { stroke: colors.grid, width: 1 },
    ticks: { stroke: colors.grid, width: 1 },
    ...extra,
  };
}

/** Day and month as German dates are written ("3.2."). */
const dayMonth = (_u: uPlot, ticks: number[]) =>
  ticks.map((t) => {
    const d = new Date(t * 1000);
    return `${d.getDate()}.${d.getMonth() + 1}.`;
  });

const DAY_S = 24 * 60 * 60;

type UPlotClass = typeof uPlot;
let loading: Promise<UPlotClass> | null = null;

/**
 * uPlot, evaluated at the first drawing: the library asks for the display's pixel ratio as soon
 * as it is evaluated, which the page need not do at start-up (and a page without media queries
 * cannot answer at all).
 */
function loadUPlot(): Promise<UPlotClass> {
  loading ??= import('uplot').then((m) => m.default);
  return loading;
}

function runOptions(uPlot: UPlotClass, width: number, colors: Palette): uPlot.Options {
  return {
    legend: { live: false },
    width,
    height: RUN_HEIGHT,
    fmtDate: (tpl) => uPlot.fmtDate(tpl, GERMAN_DATES),
    scales: {
      x: { time: true },
      wpm: { range: (_u, _min, max) => [0, Math.max(10, Math.ceil(max / 10) * 10)] },
      acc: { range: [0, 100] },
    },
    cursor: { drag: { x: false, y: false } },
    series: [
      { label: 'Datum' },
      {
        label: 'Tempo',
        scale: 'wpm',
        stroke: colors.wpm,
        width: 1.5,
      },
      {
        label: 'Genauigkeit',
        scale: 'acc',
        stroke: colors.acc,
        width: 1,
      },
      {
        label: 'Zieltempo',
        scale: 'wpm',
        stroke: colors.good,
        width: 1.5,
        dash: [6, 4],
        points: { show: false },
      },
    ],
    axes: [
      axis(colors, { values: dayMonth, space: 48 }),
      axis(colors, {
        scale: 'wpm',
        values: (_u, ticks) => ticks.map((t) => `${t}`),
        label: 'WPM',
        labelFont: colors.font,
        labelSize: 16,
      }),
      axis(colors, { scale: 'acc', side: 1, grid: { show: false }, values: (_u, ticks) => ticks.map((t) => `${t} %`) }),
    ],
  };
}

function dayOptions(uPlot: UPlotClass, width: number, colors: Palette): uPlot.Options {
  return {
    legend: { live: false },
    width,
    height: DAY_HEIGHT,
    fmtDate: (tpl) => uPlot.fmtDate(tpl, GERMAN_DATES),
    // Half a day either side, so the first and the last bar stand whole.
    scales: {
      x: { time: true, range: (_u, min, max) => [min - DAY_S / 2, max + DAY_S / 2] },
      min: { range: (_u, _min, max) => [0, Math.max(5, Math.ceil(max / 5) * 5)] },
    },
    cursor: { drag: { x: false, y: false } },
    series: [
      { label: 'Tag' },
      {
        label: 'Minuten',
        scale: 'min',
        stroke: colors.wpm,
        fill: `${colors.wpm}66`,
        paths: uPlot.paths.bars!({ size: [0.6, 40] }),
        points: { show: false },
      },
      {
        label: 'Tagesziel',
        scale: 'min',
        stroke: colors.good,
        width: 1.5,
        dash: [6, 4],
        points: { show: false },
      },
    ],
    axes: [
      axis(colors, { values: dayMonth, space: 40 }),
      axis(colors, { scale: 'min', values: (_u, ticks) => ticks.map((t) => `${t}`) }),
    ],
  };
}

export interface ChartData {
  runs: RunColumns;
  days: DayColumns;
}

/** The card's charts, range switch and caption; the data comes from whoever owns the history. */
export class HistoryChartView {
  range: ChartRange = 'month';
  private runPlot: uPlot | null = null;
  private dayPlot: uPlot | null = null;
  private readonly runHost: HTMLElement;
  private readonly dayHost: HTMLElement;
  private readonly caption: HTMLElement;
  private readonly buttons: HTMLButtonElement[];

  constructor(
    private readonly root: HTMLElement,
    private readonly win: Window,
    onRange: (range: ChartRange) => void,
  ) {
    this.runHost = byId(root, 'verlaufLaeufe');
    this.dayHost = byId(root, 'verlaufTage');
    this.caption = byId(root, 'verlaufText');
    this.buttons = Array.from(root.querySelectorAll<HTMLButtonElement>('button[data-range]'));
    for (const button of this.buttons) {
      button.addEventListener('click', () => {
        this.range = button.dataset.range as ChartRange;
        for (const b of this.buttons) b.setAttribute('aria-pressed', String(b === button));
        onRange(this.range);
      });
    }
    // The charts follow the card's width (the page narrows on small windows).
    if (typeof ResizeObserver !== 'undefined') {
      new ResizeObserver(() => this.resize()).observe(this.runHost);
    }
  }

  private width(): number {
    return Math.max(200, Math.floor(this.runHost.clientWidth));
  }

  async show(data: ChartData): Promise<void> {
    const { runs, days } = data;
    this.caption.textContent = chartCaption(runs, days, this.range);
    if (typeof this.win.matchMedia !== 'function') return;
    const uPlot = await loadUPlot();
    const clock = this.win.performance;
    const start = clock.now();
    const colors = palette(this.win, this.root);
    const runData: uPlot.AlignedData = [runs.at, runs.wpm, runs.acc, runs.target];
    const dayData: uPlot.AlignedData = [days.day, days.minutes, days.goal];
    if (this.runPlot) this.runPlot.setData(runData);
    else this.runPlot = new uPlot(runOptions(uPlot, this.width(), colors), runData, this.runHost);
    if (this.dayPlot) this.dayPlot.setData(dayData);
    else this.dayPlot = new uPlot(dayOptions(uPlot, this.width(), colors), dayData, this.dayHost);
    // uPlot draws in a microtask of its own, queued before this one.
    queueMicrotask(() => clock.measure(CHART_MEASURE, { start, detail: runs.at.length }));
  }

  private resize(): void {
    const width = this.width();
    if (this.runPlot && this.runPlot.width !== width) this.runPlot.setSize({ width, height: RUN_HEIGHT });
    if (this.dayPlot && this.dayPlot.width !== width) this.dayPlot.setSize({ width, height: DAY_HEIGHT });
  }
}
