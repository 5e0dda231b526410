// The chart panels (uPlot): their series, the markers drawn on them, the moves through time
// they take from the mouse, their data for a window, and the record the cursor is pinned to.
import { $ } from './dom.js';
import { panelColumns, lowerBound, withRecord } from './columns.js';
import { seriesLabel, valueText } from './labels.js';
import { clusters } from './markers.js';
import { timeText, axisTexts } from './time_text.js';
import { MIN_SPAN } from './time_window.js';

const COLORS = ['#1f77b4', '#d62728', '#2ca02c', '#9467bd', '#ff7f0e', '#8c564b', '#e377c2',
                '#17becf', '#7f7f7f', '#bcbd22'];
const DARK_COLORS = ['#6cb4ff', '#ff7070', '#5fd35f', '#c39bff', '#ffae4a', '#d9a07a', '#ff99d6',
                     '#4fe0f0', '#c8c8c8', '#e0e060'];
const CHART_HEIGHT = 220;
const MARKER_LIMIT = 1000;
const LOADING_MS = 100;   // the pause before asking again for series still being loaded

function dark() { return window.matchMedia && matchMedia('(prefers-color-scheme: dark)').matches; }
function cssVar(name) { return getComputedStyle(document.documentElement).getPropertyValue(name).trim(); }

function chartWidth() {
  const host = $('charts');
  const w = host.clientWidth || Math.min(window.innerWidth, document.documentElement.clientWidth);
  return Math.max(300, w - 12);
}

function button(text, title, click) {
  const b = document.createElement('button');
  b.textContent = text;
  b.title = title;
  b.addEventListener('click', click);
  return b;
}

function note(text) {
  const n = document.createElement('p');
  n.className = 'note';
  n.textContent = text;
  return n;
}

// The series of a chart of the parameters `params`: the time, each parameter, and with the
// error history each parameter's changes in it as points (its keys in ekeys).
function seriesOf(params, withErhist, colors) {
  const series = [{ label: 'Время', value: (u, v) => (v == null ? '—' : timeText(v)) }];
  params.forEach((item, k) => {
    series.push({
      label: seriesLabel(item),
      stroke: colors[k % colors.length],
      width: 1,
      spanGaps: withErhist,
      points: { show: false },
      value: (u, v) => valueText(item, v),
    });
  });
  const ekeys = [];
  if (withErhist) {
    params.forEach((item, k) => {
      ekeys.push('e' + item.id);
      series.push({
        label: `${seriesLabel(item)} (журнал ошибок)`,
        stroke: colors[k % colors.length],
        width: 0,
        paths: () => null,
        points: { show: true, size: 6, fill: colors[k % colors.length] },
        value: (u, v) => valueText(item, v),
      });
    });
  }
  return { series, ekeys };
}

// The panels of the defs shown. items: key -> item of the dictionaries; moves: the
// TimeWindow; on: {removePanel(index), removeItem(index, key), highlight(t): the event at t
// is picked, markers(list, total): the window's markers came}.
export class Charts {
  constructor(api, items, moves, on) {
    this.api = api;
    this.items = items;
    this.moves = moves;
    this.on = on;
    this.panels = [];    // {def, el, plot, keys, ekeys}: the panels with a chart
    this.markers = [];   // the window's markers, in time order
    this.pinned = null;  // the time of the record picked in the grid, until the mouse moves
  }

  build(defs, withErhist) {
    for (const p of this.panels) p.plot && p.plot.destroy();
    this.panels = [];
    const host = $('charts');
    host.innerHTML = '';
    const colors = dark() ? DARK_COLORS : COLORS;
    const strokes = { axis: cssVar('--fg'), grid: cssVar('--grid') };
    defs.forEach((def, index) => {
      const items = def.keys.map((k) => this.items.get(k)).filter(Boolean);
      const params = items.filter((i) => i.dic === 1);
      const el = this.panelBox(def, index, items);
      host.append(el);
      if (!params.length) return;
      const { series, ekeys } = seriesOf(params, withErhist, colors);
      const plotEl = document.createElement('div');
      plotEl.className = 'plot';
      el.append(plotEl);
      const empty = [[], ...series.slice(1).map(() => [])];
      const plot = new uPlot(this.plotOptions(series, strokes), empty, plotEl);
      this.bindMoves(plot, plotEl);
      this.panels.push({ def, el, plot, keys: params.map((i) => i.key), ekeys });
    });
  }

  // A panel's title, its items with the buttons that take them away, and its notes.
  panelBox(def, index, items) {
    const el = document.createElement('div');
    el.className = 'panel';
    const h = document.createElement('h3');
    const title = document.createElement('span');
    title.textContent = def.title;
    const remove = button('×', 'Убрать график', () => this.on.removePanel(index));
    remove.className = 'remove';
    h.append(title, remove);
    el.append(h);
    const chips = document.createElement('div');
    chips.className = 'chips';
    for (const item of items) {
      const chip = document.createElement('span');
      chip.className = 'chip';
      chip.textContent = seriesLabel(item);
      chip.append(button('×', 'Убрать из графика', () => this.on.removeItem(index, item.key)));
      chips.append(chip);
    }
    el.append(chips);
    const settings = items.filter((i) => i.dic === 0);
    if (settings.length) {
      el.append(note('Уставки без времени записи (см. «Изменения уставок»): ' +
        settings.map(seriesLabel).join('; ')));
    }
    for (const p of def.problems || []) el.append(note(p));
    return el;
  }

  plotOptions(series, strokes) {
    return {
      width: chartWidth(),
      height: CHART_HEIGHT,
      tzDate: (ts) => uPlot.tzDate(new Date(ts * 1e3), 'Etc/UTC'),
      fmtDate: () => (d) => timeText(d.getTime() / 1000),
      series,
      scales: { x: { time: true } },
      axes: [
        { values: (u, splits, axisIdx, space, incr) => axisTexts(splits, incr), size: 44,
          stroke: strokes.axis, grid: { stroke: strokes.grid }, ticks: { stroke: strokes.grid } },
        { stroke: strokes.axis, grid: { stroke: strokes.grid }, ticks: { stroke: strokes.grid } },
      ],
      legend: { live: true },
      cursor: {
        sync: { key: 'histview', setSeries: false },
        drag: { x: true, y: false, setScale: false },
        bind: {
          dblclick: () => () => { this.moves.showWhole(); return null; },
        },
        // The record picked in the grid: exactly its row when the chart holds it.
        dataIdx: (u, seriesIdx, closest) => {
          if (this.pinned == null) return closest;
          const at = lowerBound(u.data[0], this.pinned);
          return u.data[0][at] === this.pinned ? at : closest;
        },
      },
      hooks: {
        setSelect: [(u) => {
          if (u.select.width < 3) return;
          const from = Math.floor(u.posToVal(u.select.left, 'x'));
          const to = Math.ceil(u.posToVal(u.select.left + u.select.width, 'x'));
          u.setSelect({ left: 0, width: 0, top: 0, height: 0 }, false);
          this.moves.set(from, to);
        }],
      },
      plugins: [this.markerPlugin()],
    };
  }

  // Draws the markers into the plot's own area with the plot's own scale: a line on the
  // canvas and a mark along the top edge, each at u.valToPos of its time.
  markerPlugin() {
    return {
      hooks: {
        init: (u) => {
          const layer = document.createElement('div');
          layer.className = 'marks';
          u.over.append(layer);
        },
        draw: (u) => {
          const groups = clusters(this.markers, (t) => u.valToPos(t, 'x'), u.over.clientWidth);
          const ctx = u.ctx;
          const { top, height, left } = u.bbox;
          ctx.save();
          ctx.lineWidth = 1;
          for (const g of groups) {
            const x = Math.round(left + g.x * uPlot.pxRatio);
            const defense = g.items.some((m) => m.defense);
            ctx.strokeStyle = defense ? cssVar('--defense-line') : cssVar('--event-line');
            ctx.beginPath();
            ctx.moveTo(x + 0.5, top);
            ctx.lineTo(x + 0.5, top + height);
            ctx.stroke();
          }
          ctx.restore();
          const layer = u.over.querySelector('.marks');
          layer.innerHTML = '';
          for (const g of groups) layer.append(this.mark(g));
        },
      },
    };
  }

  // The mark of a group of markers: a click zooms into a group, picks a single marker.
  mark(g) {
    const d = document.createElement('div');
    const defense = g.items.some((m) => m.defense);
    d.className = `mark ${defense ? 'defense' : 'event'}${g.items.length > 1 ? ' cluster' : ''}`;
    d.style.left = `${g.x}px`;
    d.dataset.t = String(g.items[0].t);
    if (g.items.length > 1) {
      d.dataset.t1 = String(g.items[g.items.length - 1].t);
      d.textContent = String(g.items.length);
      d.title = `${g.items.length} событий: ${timeText(g.items[0].t)} — ` +
                `${timeText(g.items[g.items.length - 1].t)} (щелчок — приблизить)`;
      d.addEventListener('click', () => {
        const a = g.items[0].t;
        const b = g.items[g.items.length - 1].t;
        const pad = Math.max(MIN_SPAN, (b - a) / 2);
        this.moves.set(a - pad, b + pad);
      });
    } else {
      const m = g.items[0];
      d.title = `${timeText(m.t)}: ${m.title}`;
      d.addEventListener('click', () => { this.pinTime(m.t); this.on.highlight(m.t); });
    }
    return d;
  }

  // Wheel zooms around the pointer's time; a drag pans; Shift with a drag selects a window
  // to zoom into (uPlot's own selection).
  bindMoves(u, plotEl) {
    u.over.addEventListener('wheel', (e) => {
      e.preventDefault();
      const rect = u.over.getBoundingClientRect();
      const t = u.posToVal(e.clientX - rect.left, 'x');
      const f = Math.exp(Math.max(-3, Math.min(3, e.deltaY * 0.002)));
      const { from, to } = this.moves.current;
      this.moves.set(t - (t - from) * f, t + (to - t) * f, { delay: 200 });
    }, { passive: false });
    u.over.addEventListener('mousemove', () => { this.pinned = null; });
    plotEl.addEventListener('mousedown', (e) => {
      if (e.button !== 0 || e.shiftKey || e.target.closest('.mark') || !e.target.closest('.u-over')) return;
      e.stopPropagation();
      e.preventDefault();
      const start = { x: e.clientX, ...this.moves.current, width: u.over.clientWidth };
      const move = (ev) => {
        const dt = -((ev.clientX - start.x) / start.width) * (start.to - start.from);
        if (Math.abs(ev.clientX - start.x) >= 2) this.moves.set(start.from + dt, start.to + dt, { delay: 250 });
      };
      const up = () => {
        window.removeEventListener('mousemove', move);
        window.removeEventListener('mouseup', up);
      };
      window.addEventListener('mousemove', move);
      window.addEventListener('mouseup', up);
    }, true);
  }

  // Every chart shows the window w at once, before its data comes.
  follow(w) {
    for (const p of this.panels) p.plot.setScale('x', { min: w.from, max: w.to });
  }

  // The charts to the page's width; false when they have it already.
  resize() {
    const width = chartWidth();
    if (this.panels.every((p) => p.plot.width === width)) return false;
    for (const p of this.panels) p.plot.setSize({ width, height: CHART_HEIGHT });
    return true;
  }

  // The parameters charted.
  keys() { return [...new Set(this.panels.flatMap((p) => p.keys))]; }

  // The panels waiting for series that the viewer still loads show how far it has come (a
  // parameter's first use on a long history reads the whole history once); null: none waits.
  showLoading(loading) {
    const keys = new Set(loading ? loading.keys : []);
    const share = loading && loading.total ? Math.min(1, loading.done / loading.total) : null;
    for (const p of this.panels) {
      let note = p.el.querySelector('.loading');
      if (![...p.keys, ...p.ekeys].some((k) => keys.has(k))) {
        if (note) note.remove();
        continue;
      }
      if (!note) {
        note = document.createElement('p');
        note.className = 'note loading';
        note.append(document.createElement('span'), document.createElement('progress'));
        p.el.querySelector('.plot').before(note);
      }
      note.firstChild.textContent = `${loading.stageText} из истории` +
        (share == null ? '…' : `: ${Math.floor(share * 100)} %`);
      if (share == null) note.lastChild.removeAttribute('value'); else note.lastChild.value = share;
    }
  }

  // The window's series. While some are still being loaded the answer names them in
  // "loading" with how far that has come, and holds the others (the viewer waits a moment
  // with each such answer): those are drawn, the panels waiting show the progress, and the
  // page asks again until every series has come, or until a newer window is asked for.
  async series(params, w, current) {
    for (;;) {
      const data = await this.api.ask('/api/series', params);
      if (!current()) return data;
      this.showLoading(data.loading || null);
      if (!data.loading) return data;
      this.draw(data, w);
      await new Promise((r) => setTimeout(r, LOADING_MS));
    }
  }

  // The series of an answer (null: none asked for) on every panel's chart over the window w.
  draw(data, w) {
    for (const p of this.panels) {
      const cols = panelColumns(data, p.keys, p.ekeys);
      p.plot.batch(() => {
        p.plot.setData(cols, false);
        p.plot.setScale('x', { min: w.from, max: w.to });
      });
    }
  }

  // The data and markers of the window w; nothing is drawn once current() says a newer
  // window is asked for.
  async load(w, current) {
    const keys = [...new Set(this.panels.flatMap((p) => [...p.keys, ...p.ekeys]))];
    const points = this.panels.length ? Math.round(this.panels[0].plot.over.clientWidth) || chartWidth()
      : chartWidth();
    const [data, markers] = await Promise.all([
      keys.length ? this.series({ from: w.from, to: w.to, points, keys: keys.join(',') }, w, current) : null,
      this.api.ask('/api/markers', { from: w.from, to: w.to, limit: MARKER_LIMIT }),
    ]);
    if (!current()) return;
    this.markers = markers.markers;
    this.on.markers(markers.markers, markers.total);
    this.draw(data, w);
    const rows = data && data.params ? data.params.rows : null;
    $('window-text').textContent = `${timeText(w.from)} — ${timeText(w.to)}` +
      (rows != null ? `: ${rows} записей` : '') +
      (data && data.params && data.params.reduced ? ' (минимумы и максимумы по пикселям)' : '');
  }

  // The cursor on exactly one record. A chart of a wide window holds only each pixel's
  // minimum and maximum, so the record may not be among its points: it is read alone and put
  // in its place (between its pixel's minimum and maximum, so the line stays the same).
  async pinRecord(t) {
    this.pinned = t;
    const missing = this.panels.filter((p) => p.plot.data[0][lowerBound(p.plot.data[0], t)] !== t);
    const keys = [...new Set(missing.flatMap((p) => p.keys))];
    if (keys.length) {
      const d = await this.api.ask('/api/series', { from: t, to: t, points: 1, keys: keys.join(',') });
      if (this.pinned !== t || !d.params || d.params.x[0] !== t) return;
      for (const p of missing) {
        p.plot.setData(withRecord(p.plot.data, t, p.keys.map((k) => d.params.series[k][0])), false);
      }
    }
    this.pinTime(t);
  }

  pinTime(t) {
    this.pinned = t;
    for (const p of this.panels) {
      const left = p.plot.valToPos(t, 'x');
      p.plot.setCursor({ left, top: p.plot.over.clientHeight / 2 });
    }
  }
}
