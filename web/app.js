// The page of histview: charts (uPlot) over the viewer's JSON interface.
//
// Times are the station's own clock as the history stores it: whole seconds counted as if the
// clock were UTC, so every text is made with the UTC getters and uPlot places its ticks in
// UTC. The browser's time zone never shifts them.
'use strict';

const token = new URLSearchParams(location.search).get('token') || '';
const $ = (id) => document.getElementById(id);
const COLORS = ['#1f77b4', '#d62728', '#2ca02c', '#9467bd', '#ff7f0e', '#8c564b', '#e377c2',
                '#17becf', '#7f7f7f', '#bcbd22'];
const DARK_COLORS = ['#6cb4ff', '#ff7070', '#5fd35f', '#c39bff', '#ffae4a', '#d9a07a', '#ff99d6',
                     '#4fe0f0', '#c8c8c8', '#e0e060'];
const MONTHS = ['янв', 'фев', 'мар', 'апр', 'май', 'июн', 'июл', 'авг', 'сен', 'окт', 'ноя', 'дек'];
const GRID_PAGE = 100;
const SETTINGS_PAGE = 50;
const MARKER_LIMIT = 1000;
const CLUSTER_PX = 6;       // markers closer than this many pixels show as one
const MIN_SPAN = 10;        // seconds: the narrowest window
const POLL_MS = 3000;       // how often the page checks that the viewer still runs
const STATUS_MS = 250;      // how often the page asks how the history's preparation goes
const STAGES = ['unpacking', 'building', 'indexing'];
const CHART_HEIGHT = 220;

const state = {
  meta: null,
  catalog: null,
  items: new Map(),   // key -> item of the dictionaries
  whole: null,        // {from, to}
  window: null,       // {from, to}: the visible window
  defs: [],           // the panels shown: {title, keys, problems}
  bookmark: null,     // index of the shown bookmark group, null: the charts
  panels: [],         // {def, plot, el, keys, ekeys}
  gridOffset: 0,
  settingsOffset: 0,
  markers: [],
  markersTotal: 0,
  pinned: null,       // the time of the record picked in the grid, until the mouse moves
  request: 0,
  refreshTimer: null,
  refreshing: false,  // a window is set whose data is not asked for yet
  pendingPush: false,
  ended: false,
  poll: null,
  stages: [],         // the stages the status told, in order (for the browser test)
  sawArchiveStage: false,
};

// ------------------------------------------------------------------ the viewer's interface

// Thrown once the viewer has ended: callers let it pass silently, the banner says it all.
class ViewerGone extends Error {}

async function api(path, params = {}, method = 'GET') {
  if (state.ended) throw new ViewerGone();
  const q = new URLSearchParams({ ...params, token });
  let res;
  try {
    res = await fetch(`${path}?${q}`, { method, cache: 'no-store' });
  } catch (e) {
    viewerEnded();
    throw new ViewerGone();
  }
  let body = null;
  try { body = await res.json(); } catch (e) { /* not JSON */ }
  if (!res.ok) throw new Error((body && body.error) || `${res.status} ${res.statusText}`);
  return body;
}

function failed(e) {
  if (!(e instanceof ViewerGone)) showMessage(e.message);
}

function showMessage(text, info = false) {
  const m = $('message');
  m.textContent = text;
  m.className = info ? 'info' : '';
  m.hidden = !text;
}

function showBanner(text) {
  const b = $('banner');
  b.textContent = text;
  b.hidden = false;
}

function viewerEnded(text = 'Программа просмотра завершена: страница больше не обновляется. ' +
                           'Чтобы продолжить, запустите histview снова.') {
  if (state.ended) return;
  state.ended = true;
  clearInterval(state.poll);
  clearTimeout(state.refreshTimer);
  showBanner(text);
  $('preparing').hidden = true;
  document.body.classList.remove('preparing');
  document.body.classList.add('ended');
  for (const b of document.querySelectorAll('button, input, select')) b.disabled = true;
}

// A cheap request now and then: a viewer that has ended shows its banner even when nobody
// touches the page.
function watchViewer() {
  state.poll = setInterval(async () => {
    if (state.ended) return;
    try {
      await fetch(`app.css?token=${token}`, { cache: 'no-store' });
    } catch (e) {
      viewerEnded();
    }
  }, POLL_MS);
}

// ------------------------------------------------------------------ texts

function pad(n) { return String(n).padStart(2, '0'); }
function clock(t) {
  const d = new Date(t * 1000);
  return { Y: d.getUTCFullYear(), M: d.getUTCMonth(), D: d.getUTCDate(), h: d.getUTCHours(),
           m: d.getUTCMinutes(), s: d.getUTCSeconds() };
}
function dateText(t) { const c = clock(t); return `${pad(c.D)}.${pad(c.M + 1)}.${c.Y}`; }
// dd.MM.yyyy HH:mm:ss, 24-hour, the station's time as stored.
function timeText(t) {
  const c = clock(t);
  return `${dateText(t)} ${pad(c.h)}:${pad(c.m)}:${pad(c.s)}`;
}

// The time axis: the unit of its step decides the form; a date goes under the first tick and
// under every tick where the day changes.
function axisValues(u, splits, axisIdx, space, incr) {
  let previous = null;
  return splits.map((t, i) => {
    if (t == null) return null;
    const c = clock(t);
    let text;
    if (incr >= 28 * 86400) {
      text = c.M === 0 || i === 0 ? `${MONTHS[c.M]} ${c.Y}` : MONTHS[c.M];
    } else if (incr >= 86400) {
      text = i === 0 || (previous && previous.Y !== c.Y) ? dateText(t) : `${pad(c.D)}.${pad(c.M + 1)}`;
    } else {
      text = incr >= 60 ? `${pad(c.h)}:${pad(c.m)}` : `${pad(c.h)}:${pad(c.m)}:${pad(c.s)}`;
      if (i === 0 || (previous && (previous.D !== c.D || previous.M !== c.M))) text += `\n${dateText(t)}`;
    }
    previous = c;
    return text;
  });
}

function numberText(v) {
  if (v == null || Number.isNaN(v)) return '—';
  return String(Math.round(v * 1e6) / 1e6);
}

function seriesLabel(item) {
  return item.units ? `${item.title}, ${item.units}` : item.title;
}

function dark() { return window.matchMedia && matchMedia('(prefers-color-scheme: dark)').matches; }
function cssVar(name) { return getComputedStyle(document.documentElement).getPropertyValue(name).trim(); }

// ------------------------------------------------------------------ header

function renderHeader(meta) {
  const h = meta.header;
  $('source').textContent = h.source || '';
  const facts = [
    ['Скважина', h.well], ['Куст', h.cluster], ['Месторождение', h.field],
    ['Версия КСУ', h.version], ['Начало', h.from != null ? timeText(h.from) : null],
    ['Конец', h.to != null ? timeText(h.to) : null], ['Записей', h.records],
  ];
  const dl = $('facts');
  dl.innerHTML = '';
  for (const [k, v] of facts) {
    const div = document.createElement('div');
    const dt = document.createElement('dt');
    const dd = document.createElement('dd');
    dt.textContent = k;
    dd.textContent = v == null ? '—' : String(v);
    div.append(dt, dd);
    dl.append(div);
  }
  if (meta.problems && meta.problems.length) showMessage(meta.problems.join('\n'), true);
}

// ------------------------------------------------------------------ the page's address

// #w=FROM-TO&c=Title:p2,p5;Title:p7&b=1: the window, the panels and the bookmark shown, so
// that a reload or a bookmark of the browser returns to the same view.
function addressText() {
  const q = new URLSearchParams();
  q.set('w', `${state.window.from}-${state.window.to}`);
  q.set('c', state.defs.map((d) => `${d.title.replace(/[:;]/g, ' ')}:${d.keys.join(',')}`).join(';'));
  if (state.bookmark != null) q.set('b', String(state.bookmark));
  return `#${q}`;
}

function readAddress() {
  const q = new URLSearchParams(location.hash.slice(1));
  const out = {};
  const w = /^(\d+)-(\d+)$/.exec(q.get('w') || '');
  if (w) out.window = { from: Number(w[1]), to: Number(w[2]) };
  if (q.has('c')) {
    out.defs = q.get('c').split(';').filter((p) => p.includes(':')).map((p) => {
      const at = p.lastIndexOf(':');
      return { title: p.slice(0, at), keys: p.slice(at + 1).split(',').filter((k) => state.items.has(k)),
               problems: [] };
    }).filter((d) => d.keys.length);
  }
  if (q.has('b') && state.meta.bookmarks[Number(q.get('b'))]) out.bookmark = Number(q.get('b'));
  return out;
}

function saveAddress(push) {
  const text = addressText();
  if (text === location.hash) return;
  const depth = (history.state && history.state.depth) || 0;
  if (push) history.pushState({ depth: depth + 1 }, '', text);
  else history.replaceState({ depth }, '', text);
  $('back').disabled = !(history.state && history.state.depth > 0);
}

window.addEventListener('popstate', () => {
  if (!state.whole || state.ended) return;
  const a = readAddress();
  $('back').disabled = !(history.state && history.state.depth > 0);
  if (a.defs && JSON.stringify(a.defs.map((d) => d.keys)) !== JSON.stringify(state.defs.map((d) => d.keys))) {
    state.defs = a.defs;
    state.bookmark = a.bookmark ?? null;
    renderBookmarks();
    buildPanels();
  }
  const w = a.window || state.whole;
  setWindow(w.from, w.to, { push: false, delay: 0 });
});

// ------------------------------------------------------------------ panels

function defFromPanel(panel) {
  return { title: panel.title, keys: panel.items.map((i) => i.key), problems: panel.problems || [] };
}

function defaultDefs() {
  if (state.meta.charts.length) return state.meta.charts.map(defFromPanel);
  return state.catalog.unitPanels.map((p) => ({ title: p.title, keys: p.items, problems: [] }));
}

// Markers of the window grouped by pixels: a mark holds the markers that lie less than
// CLUSTER_PX from its first one, so that it stands where they are however dense the window.
function clusters(u) {
  const out = [];
  const width = u.over.clientWidth;
  for (const m of state.markers) {
    const x = u.valToPos(m.t, 'x');
    if (x < -0.5 || x > width + 0.5) continue;
    const last = out[out.length - 1];
    if (last && x - last.x0 < CLUSTER_PX) {
      last.items.push(m);
      last.x1 = x;
    } else {
      out.push({ x0: x, x1: x, items: [m] });
    }
  }
  for (const c of out) c.x = (c.x0 + c.x1) / 2;
  return out;
}

// Draws the markers into the plot's own area with the plot's own scale: a line on the canvas
// and a mark along the top edge, each at u.valToPos of its time.
function markerPlugin() {
  return {
    hooks: {
      init: (u) => {
        const layer = document.createElement('div');
        layer.className = 'marks';
        u.over.append(layer);
      },
      draw: (u) => {
        const groups = clusters(u);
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
        for (const g of groups) {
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
              setWindow(a - pad, b + pad);
            });
          } else {
            const m = g.items[0];
            d.title = `${timeText(m.t)}: ${m.title}`;
            d.addEventListener('click', () => { pinTime(m.t); highlightEvent(m.t); });
          }
          layer.append(d);
        }
      },
    },
  };
}

function chartColors() { return dark() ? DARK_COLORS : COLORS; }

function buildPanels() {
  for (const p of state.panels) p.plot && p.plot.destroy();
  state.panels = [];
  const host = $('charts');
  host.innerHTML = '';
  const withErhist = $('erhist').checked;
  const colors = chartColors();
  const axisStroke = cssVar('--fg');
  const gridStroke = cssVar('--grid');
  state.defs.forEach((def, index) => {
    const el = document.createElement('div');
    el.className = 'panel';
    const h = document.createElement('h3');
    const title = document.createElement('span');
    title.textContent = def.title;
    const remove = document.createElement('button');
    remove.className = 'remove';
    remove.textContent = '×';
    remove.title = 'Убрать график';
    remove.addEventListener('click', () => removePanel(index));
    h.append(title, remove);
    el.append(h);
    const items = def.keys.map((k) => state.items.get(k)).filter(Boolean);
    const params = items.filter((i) => i.dic === 1);
    const settings = items.filter((i) => i.dic === 0);
    const chips = document.createElement('div');
    chips.className = 'chips';
    for (const item of items) {
      const chip = document.createElement('span');
      chip.className = 'chip';
      chip.textContent = seriesLabel(item);
      const x = document.createElement('button');
      x.textContent = '×';
      x.title = 'Убрать из графика';
      x.addEventListener('click', () => removeItem(index, item.key));
      chip.append(x);
      chips.append(chip);
    }
    el.append(chips);
    if (settings.length) {
      const n = document.createElement('p');
      n.className = 'note';
      n.textContent = 'Уставки без времени записи (см. «Изменения уставок»): ' +
        settings.map(seriesLabel).join('; ');
      el.append(n);
    }
    for (const p of def.problems || []) {
      const n = document.createElement('p');
      n.className = 'note';
      n.textContent = p;
      el.append(n);
    }
    host.append(el);
    if (!params.length) return;
    const keys = params.map((i) => i.key);
    const series = [{ label: 'Время', value: (u, v) => (v == null ? '—' : timeText(v)) }];
    params.forEach((item, k) => {
      series.push({
        label: seriesLabel(item),
        stroke: colors[k % colors.length],
        width: 1,
        spanGaps: withErhist,
        points: { show: false },
        value: (u, v) => (v == null ? '—' : `${numberText(v)}${item.units ? ' ' + item.units : ''}`),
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
          value: (u, v) => (v == null ? '—' : `${numberText(v)}${item.units ? ' ' + item.units : ''}`),
        });
      });
    }
    const plotEl = document.createElement('div');
    plotEl.className = 'plot';
    el.append(plotEl);
    const opts = {
      width: chartWidth(),
      height: CHART_HEIGHT,
      tzDate: (ts) => uPlot.tzDate(new Date(ts * 1e3), 'Etc/UTC'),
      fmtDate: () => (d) => timeText(d.getTime() / 1000),
      series,
      scales: { x: { time: true } },
      axes: [
        { values: axisValues, size: 44, stroke: axisStroke, grid: { stroke: gridStroke },
          ticks: { stroke: gridStroke } },
        { stroke: axisStroke, grid: { stroke: gridStroke }, ticks: { stroke: gridStroke } },
      ],
      legend: { live: true },
      cursor: {
        sync: { key: 'histview', setSeries: false },
        drag: { x: true, y: false, setScale: false },
        bind: {
          dblclick: () => () => { setWindow(state.whole.from, state.whole.to); return null; },
        },
        // The record picked in the grid: exactly its row when the chart holds it.
        dataIdx: (u, seriesIdx, closest) => {
          if (state.pinned == null) return closest;
          const at = lowerBound(u.data[0], state.pinned);
          return u.data[0][at] === state.pinned ? at : closest;
        },
      },
      hooks: {
        setSelect: [(u) => {
          if (u.select.width < 3) return;
          const from = Math.floor(u.posToVal(u.select.left, 'x'));
          const to = Math.ceil(u.posToVal(u.select.left + u.select.width, 'x'));
          u.setSelect({ left: 0, width: 0, top: 0, height: 0 }, false);
          setWindow(from, to);
        }],
      },
      plugins: [markerPlugin()],
    };
    const empty = [[], ...series.slice(1).map(() => [])];
    const plot = new uPlot(opts, empty, plotEl);
    bindMoves(plot, plotEl);
    state.panels.push({ def, el, plot, keys, ekeys });
  });
  renderPickerTargets();
}

function removePanel(index) {
  state.defs.splice(index, 1);
  state.bookmark = null;
  renderBookmarks();
  buildPanels();
  saveAddress(false);
  refresh();
}

function removeItem(index, key) {
  const def = state.defs[index];
  def.keys = def.keys.filter((k) => k !== key);
  if (!def.keys.length) { removePanel(index); return; }
  buildPanels();
  saveAddress(false);
  refresh();
}

function addItem(key, target) {
  const item = state.items.get(key);
  if (!item) return;
  if (target === 'new' || !state.defs[Number(target)]) {
    state.defs.push({ title: seriesLabel(item), keys: [key], problems: [] });
  } else {
    const def = state.defs[Number(target)];
    if (!def.keys.includes(key)) def.keys.push(key);
  }
  state.bookmark = null;
  renderBookmarks();
  buildPanels();
  saveAddress(false);
  refresh();
}

function chartWidth() {
  const host = $('charts');
  const w = host.clientWidth || Math.min(window.innerWidth, document.documentElement.clientWidth);
  return Math.max(300, w - 12);
}

// ------------------------------------------------------------------ moving through time

// Wheel zooms around the pointer's time; a drag pans; Shift with a drag selects a window to
// zoom into (uPlot's own selection).
function bindMoves(u, plotEl) {
  u.over.addEventListener('wheel', (e) => {
    e.preventDefault();
    const rect = u.over.getBoundingClientRect();
    const t = u.posToVal(e.clientX - rect.left, 'x');
    const f = Math.exp(Math.max(-3, Math.min(3, e.deltaY * 0.002)));
    const { from, to } = state.window;
    setWindow(t - (t - from) * f, t + (to - t) * f, { delay: 200 });
  }, { passive: false });
  u.over.addEventListener('mousemove', () => { state.pinned = null; });
  plotEl.addEventListener('mousedown', (e) => {
    if (e.button !== 0 || e.shiftKey || e.target.closest('.mark') || !e.target.closest('.u-over')) return;
    e.stopPropagation();
    e.preventDefault();
    const start = { x: e.clientX, ...state.window, width: u.over.clientWidth };
    const move = (ev) => {
      const dt = -((ev.clientX - start.x) / start.width) * (start.to - start.from);
      if (Math.abs(ev.clientX - start.x) >= 2) setWindow(start.from + dt, start.to + dt, { delay: 250 });
    };
    const up = () => {
      window.removeEventListener('mousemove', move);
      window.removeEventListener('mouseup', up);
    };
    window.addEventListener('mousemove', move);
    window.addEventListener('mouseup', up);
  }, true);
}

function zoom(factor) {
  const { from, to } = state.window;
  const mid = (from + to) / 2;
  setWindow(mid - ((to - from) / 2) * factor, mid + ((to - from) / 2) * factor);
}

function pan(share) {
  const { from, to } = state.window;
  const dt = (to - from) * share;
  setWindow(from + dt, to + dt);
}

document.addEventListener('keydown', (e) => {
  if (!state.window || state.ended || e.ctrlKey || e.altKey || e.metaKey) return;
  if (e.target.closest && e.target.closest('input, select, textarea')) return;
  const actions = { ArrowLeft: () => pan(-0.25), ArrowRight: () => pan(0.25), '+': () => zoom(0.5),
                    '=': () => zoom(0.5), '-': () => zoom(2), '_': () => zoom(2) };
  const a = actions[e.key];
  if (!a) return;
  e.preventDefault();
  a();
});

// ------------------------------------------------------------------ charts' data

// The union of two ascending time arrays, with each side's values placed on it.
function mergeAxes(xa, ya, xb, yb) {
  const x = [];
  const a = ya.map(() => []);
  const b = yb.map(() => []);
  let i = 0;
  let j = 0;
  while (i < xa.length || j < xb.length) {
    const ta = i < xa.length ? xa[i] : Infinity;
    const tb = j < xb.length ? xb[j] : Infinity;
    const t = Math.min(ta, tb);
    x.push(t);
    ya.forEach((s, k) => a[k].push(ta === t ? s[i] : null));
    yb.forEach((s, k) => b[k].push(tb === t ? s[j] : null));
    if (ta === t) i++;
    if (tb === t) j++;
  }
  return [x, ...a, ...b];
}

async function loadCharts(seq) {
  const keys = [...new Set(state.panels.flatMap((p) => [...p.keys, ...p.ekeys]))];
  const w = state.window;
  const points = state.panels.length ? Math.round(state.panels[0].plot.over.clientWidth) || chartWidth()
    : chartWidth();
  const [data, markers] = await Promise.all([
    keys.length ? api('/api/series', { from: w.from, to: w.to, points, keys: keys.join(',') }) : null,
    api('/api/markers', { from: w.from, to: w.to, limit: MARKER_LIMIT }),
  ]);
  if (seq !== state.request) return;
  state.markers = markers.markers;
  state.markersTotal = markers.total;
  renderEvents();
  for (const p of state.panels) {
    const main = (data && data.params) || { x: [], series: {} };
    const ya = p.keys.map((k) => main.series[k] || []);
    let cols;
    if (p.ekeys.length && data && data.errorHistory) {
      const eh = data.errorHistory;
      cols = mergeAxes(main.x, ya, eh.x, p.ekeys.map((k) => eh.series[k] || []));
    } else {
      cols = [main.x, ...ya];
    }
    p.plot.batch(() => {
      p.plot.setData(cols, false);
      p.plot.setScale('x', { min: w.from, max: w.to });
    });
  }
  const rows = data && data.params ? data.params.rows : null;
  $('window-text').textContent = `${timeText(w.from)} — ${timeText(w.to)}` +
    (rows != null ? `: ${recordsText(rows)}` : '') +
    (data && data.params && data.params.reduced ? ' (минимумы и максимумы по пикселям)' : '');
}

// A count in Russian: the noun in the form its number asks for ("1 запись", "3 записи",
// "11 записей", "21 запись"), the rule of the programs' own texts (src/text/count_text.h).
const RECORDS = ['запись', 'записи', 'записей'];

function countedNoun(count, [one, few, many]) {
  const lastTwo = Math.abs(count) % 100;
  const last = lastTwo % 10;
  if (lastTwo >= 11 && lastTwo <= 14) return many;
  if (last === 1) return one;
  return last >= 2 && last <= 4 ? few : many;
}

function recordsText(count) { return `${count} ${countedNoun(count, RECORDS)}`; }

// ------------------------------------------------------------------ events

function eventKind(m) {
  if (m.event && m.defense) return 'Событие, защита';
  return m.defense ? 'Защита' : 'Событие';
}

function renderEvents() {
  const tbody = $('events').tBodies[0];
  tbody.innerHTML = '';
  for (const m of state.markers) {
    const r = document.createElement('tr');
    r.dataset.t = String(m.t);
    r.className = m.defense ? 'defense' : 'event';
    // The kind column says "Защита" already.
    const text = m.event ? m.title : m.title.replace(/^защита: /, '');
    for (const v of [timeText(m.t), eventKind(m), text]) {
      const td = document.createElement('td');
      td.textContent = v;
      r.append(td);
    }
    r.addEventListener('click', () => goToEvent(m.t));
    tbody.append(r);
  }
  $('events-count').textContent = state.markersTotal > state.markers.length
    ? `(показаны ${state.markers.length} из ${state.markersTotal})` : `(${state.markersTotal})`;
}

function highlightEvent(t) {
  for (const r of $('events').tBodies[0].rows) r.classList.toggle('current', Number(r.dataset.t) === t);
}

// The window moves to an event: centred on it, a tenth of the current width (at least ten
// minutes), the cursor on it.
async function goToEvent(t) {
  const span = Math.max(600, (state.window.to - state.window.from) / 10);
  await setWindow(t - span / 2, t + span / 2, { delay: 0 });
  pinTime(t);
  highlightEvent(t);
}

function lowerBound(xs, t) {
  let lo = 0;
  let hi = xs.length;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (xs[mid] < t) lo = mid + 1; else hi = mid;
  }
  return lo;
}

// The cursor on exactly one record. A chart of a wide window holds only each pixel's minimum
// and maximum, so the record may not be among its points: it is read alone and put in its
// place (between its pixel's minimum and maximum, so the line stays the same).
async function pinRecord(t) {
  state.pinned = t;
  const missing = state.panels.filter((p) => p.plot.data[0][lowerBound(p.plot.data[0], t)] !== t);
  const keys = [...new Set(missing.flatMap((p) => p.keys))];
  if (keys.length) {
    const d = await api('/api/series', { from: t, to: t, points: 1, keys: keys.join(',') });
    if (state.pinned !== t || !d.params || d.params.x[0] !== t) return;
    for (const p of missing) {
      const at = lowerBound(p.plot.data[0], t);
      const cols = p.plot.data.map((c, k) => {
        const copy = Array.from(c);
        const key = k === 0 ? null : p.keys[k - 1];
        copy.splice(at, 0, k === 0 ? t : (key ? d.params.series[key][0] : null));
        return copy;
      });
      p.plot.setData(cols, false);
    }
  }
  pinTime(t);
}

function pinTime(t) {
  state.pinned = t;
  for (const p of state.panels) {
    const left = p.plot.valToPos(t, 'x');
    p.plot.setCursor({ left, top: p.plot.over.clientHeight / 2 });
  }
}

// ------------------------------------------------------------------ grid

async function loadGrid(seq) {
  const w = state.window;
  const page = await api('/api/grid', { from: w.from, to: w.to, offset: state.gridOffset, limit: GRID_PAGE });
  if (seq !== state.request) return;
  const thead = $('grid').tHead;
  thead.innerHTML = '';
  const tr = document.createElement('tr');
  for (const c of page.columns) {
    const th = document.createElement('th');
    th.textContent = c.units ? `${c.title}, ${c.units}` : c.title;
    tr.append(th);
  }
  thead.append(tr);
  const tbody = $('grid').tBodies[0];
  tbody.innerHTML = '';
  for (const row of page.rows) {
    const r = document.createElement('tr');
    r.dataset.t = row.t;
    row.cells.forEach((cell, k) => {
      const td = document.createElement('td');
      td.textContent = k === 0 ? timeText(row.t) : cell;
      r.append(td);
    });
    r.addEventListener('click', () => {
      for (const other of tbody.querySelectorAll('tr.current')) other.classList.remove('current');
      r.classList.add('current');
      pinRecord(row.t).catch(failed);
    });
    tbody.append(r);
  }
  const first = page.rows.length ? state.gridOffset + 1 : 0;
  $('grid-page').textContent = `${first}–${state.gridOffset + page.rows.length} из ${page.total}`;
  $('grid-count').textContent = `(${page.total})`;
  $('grid-prev').disabled = state.gridOffset === 0;
  $('grid-next').disabled = state.gridOffset + GRID_PAGE >= page.total;
}

// ------------------------------------------------------------------ settings

async function loadSettings() {
  const page = await api('/api/settings', { offset: state.settingsOffset, limit: SETTINGS_PAGE });
  const tbody = $('settings').tBodies[0];
  tbody.innerHTML = '';
  for (const row of page.rows) {
    const r = document.createElement('tr');
    for (const v of [row.n, row.id, row.operator, row.access]) {
      const td = document.createElement('td');
      td.textContent = v;
      r.append(td);
    }
    const td = document.createElement('td');
    if (!row.changes.length) td.textContent = 'без изменений';
    for (const c of row.changes) {
      const span = document.createElement('span');
      span.className = 'change';
      const units = c.units ? ` ${c.units}` : '';
      span.textContent = `${c.title}: ${c.fromText || '—'} → ${c.toText || '—'}${units}`;
      td.append(span);
    }
    r.append(td);
    tbody.append(r);
  }
  const first = page.rows.length ? state.settingsOffset + 1 : 0;
  $('settings-page').textContent = `${first}–${state.settingsOffset + page.rows.length} из ${page.total}`;
  $('settings-count').textContent = `(${page.total})`;
  $('settings-prev').disabled = state.settingsOffset === 0;
  $('settings-next').disabled = state.settingsOffset + SETTINGS_PAGE >= page.total;
}

// ------------------------------------------------------------------ window

async function refresh() {
  if (state.ended) return;
  const seq = ++state.request;
  $('from').value = timeText(state.window.from);
  $('to').value = timeText(state.window.to);
  try {
    await Promise.all([loadCharts(seq), loadGrid(seq)]);
    if (seq === state.request) document.body.dataset.loaded = String(seq);
  } catch (e) {
    failed(e);
  }
}

// Every chart follows the window at once; the data of the window is asked for once the
// moves settle (delay ms after the last one). push: a step the Back button returns from.
function setWindow(from, to, { push = true, delay = 0 } = {}) {
  const whole = state.whole;
  let span = Math.max(MIN_SPAN, to - from);
  span = Math.min(span, whole.to - whole.from);
  from = Math.round(Math.min(Math.max(from, whole.from), whole.to - span));
  to = Math.round(from + span);
  state.window = { from, to };
  state.gridOffset = 0;
  for (const p of state.panels) p.plot.setScale('x', { min: from, max: to });
  state.pendingPush = state.pendingPush || push;
  clearTimeout(state.refreshTimer);
  state.refreshing = true;
  return new Promise((resolve) => {
    state.refreshTimer = setTimeout(async () => {
      state.refreshing = false;
      saveAddress(state.pendingPush);
      state.pendingPush = false;
      await refresh();
      resolve();
    }, delay);
  });
}

async function windowFromFields(ev) {
  ev.preventDefault();
  try {
    const w = await api('/api/window', { from: $('from').value, to: $('to').value });
    showMessage('');
    setWindow(w.from, w.to);
  } catch (e) {
    failed(e);
  }
}

// ------------------------------------------------------------------ bookmarks

function renderBookmarks() {
  const host = $('bookmarks');
  host.innerHTML = '';
  const groups = state.meta.bookmarks;
  if (!groups.length) return;
  const all = document.createElement('button');
  all.textContent = 'Все графики';
  all.className = state.bookmark == null ? 'active' : '';
  all.addEventListener('click', () => showBookmark(null));
  host.append(all);
  groups.forEach((g, i) => {
    const b = document.createElement('button');
    b.textContent = g.title;
    b.title = g.items.map(seriesLabel).join('\n');
    b.className = state.bookmark === i ? 'active' : '';
    b.addEventListener('click', () => showBookmark(i));
    host.append(b);
  });
}

function showBookmark(i) {
  state.bookmark = i;
  state.defs = i == null ? defaultDefs() : [defFromPanel(state.meta.bookmarks[i])];
  renderBookmarks();
  buildPanels();
  saveAddress(false);
  refresh();
}

// ------------------------------------------------------------------ the parameter picker

function pickerGroups() {
  const c = state.catalog;
  const groups = [];
  const grouped = new Set();
  for (const b of state.meta.bookmarks) {
    const keys = b.items.map((i) => i.key).filter((k) => state.items.has(k));
    keys.forEach((k) => grouped.add(k));
    groups.push({ title: b.title, keys });
  }
  const rest = c.params.map((i) => i.key).filter((k) => !grouped.has(k));
  groups.push({ title: groups.length ? 'Остальные параметры' : 'Параметры', keys: rest });
  const settings = c.settings.map((i) => i.key).filter((k) => !grouped.has(k));
  if (settings.length) groups.push({ title: 'Уставки (без времени записи)', keys: settings });
  return groups;
}

function renderPicker() {
  const words = $('picker-search').value.toLowerCase().split(/\s+/).filter(Boolean);
  const host = $('picker-list');
  host.innerHTML = '';
  let shown = 0;
  for (const g of pickerGroups()) {
    const items = g.keys.map((k) => state.items.get(k)).filter((item) => {
      const text = `${item.title} ${item.name} ${item.units}`.toLowerCase();
      return words.every((w) => text.includes(w));
    });
    if (!items.length) continue;
    const h = document.createElement('h4');
    h.textContent = g.title;
    host.append(h);
    for (const item of items) {
      const b = document.createElement('button');
      b.className = 'pick';
      b.dataset.key = item.key;
      const t = document.createElement('span');
      t.textContent = item.title;
      const u = document.createElement('span');
      u.className = 'units';
      u.textContent = item.units || '';
      b.append(t, u);
      b.title = `${item.name} (${item.key})`;
      b.addEventListener('click', () => addItem(item.key, $('picker-target').value));
      host.append(b);
      shown++;
    }
  }
  if (!shown) host.textContent = 'Ничего не найдено.';
}

function renderPickerTargets() {
  const select = $('picker-target');
  const value = select.value;
  select.innerHTML = '';
  const fresh = document.createElement('option');
  fresh.value = 'new';
  fresh.textContent = 'на новый график';
  select.append(fresh);
  state.defs.forEach((d, i) => {
    const o = document.createElement('option');
    o.value = String(i);
    o.textContent = `на график «${d.title}»`;
    select.append(o);
  });
  if ([...select.options].some((o) => o.value === value)) select.value = value;
}

function togglePicker() {
  const p = $('picker');
  p.hidden = !p.hidden;
  $('pick').classList.toggle('active', !p.hidden);
  if (!p.hidden) { renderPicker(); $('picker-search').focus(); }
}

// ------------------------------------------------------------------ export, close

async function exportWindow() {
  const button = $('export');
  button.disabled = true;
  showMessage('Экспорт окна…', true);
  try {
    const r = await api('/api/export', { from: state.window.from, to: state.window.to }, 'POST');
    const host = $('downloads');
    host.innerHTML = '';
    for (const f of r.files) {
      const a = document.createElement('a');
      a.href = `/api/download?${new URLSearchParams({ id: f.id, token })}`;
      a.download = f.name;
      a.textContent = f.name;
      host.append(a);
      a.click();
    }
    showMessage(`Экспорт ${r.from} — ${r.to} готов.`, true);
  } catch (e) {
    failed(e);
  } finally {
    if (!state.ended) button.disabled = false;
  }
}

// The visible window's records of the charted parameters as CSV for a spreadsheet (the
// viewer writes it: semicolons, decimal commas, the station's time).
function csvWindow() {
  const keys = [...new Set(state.panels.flatMap((p) => p.keys))];
  if (!keys.length) { showMessage('Нет параметров на графиках: выберите их кнопкой «Параметры…».'); return; }
  const a = document.createElement('a');
  a.href = `/api/csv?${new URLSearchParams({ from: state.window.from, to: state.window.to,
                                             keys: keys.join(','), token })}`;
  a.download = '';
  a.textContent = `CSV ${timeText(state.window.from)} — ${timeText(state.window.to)}`;
  const host = $('downloads');
  host.innerHTML = '';
  host.append(a);
  a.click();
}

async function closeViewer() {
  try { await api('/api/close', {}, 'POST'); } catch (e) { /* already gone */ }
  viewerEnded('Просмотр завершён. Окно можно закрыть.');
}

// ------------------------------------------------------------------ the preparation

function countText(stage, done, total) {
  const n = (v) => v.toLocaleString('ru-RU');
  if (stage === 'unpacking') {
    const mb = (v) => (v / 1048576).toLocaleString('ru-RU', { minimumFractionDigits: 1, maximumFractionDigits: 1 });
    return total ? `${mb(done)} из ${mb(total)} МБ` : (done ? `${mb(done)} МБ` : '');
  }
  const records = `${n(done)} ${countedNoun(done, RECORDS)}`;
  return total ? `${records} из ${n(total)}` : (done ? records : '');
}

function showPreparation(s) {
  document.body.classList.add('preparing');
  document.body.dataset.stage = s.stage;
  $('preparing').hidden = false;
  const share = s.total ? Math.min(1, s.done / s.total) : null;
  $('preparing-stage').textContent = share == null ? `${s.stageText}…`
    : `${s.stageText}: ${Math.floor(share * 100)} %`;
  const bar = $('preparing-bar');
  if (share == null) bar.removeAttribute('value'); else bar.value = share;
  $('preparing-count').textContent = countText(s.stage, s.done, s.total);
  const at = STAGES.indexOf(s.stage);
  for (const li of document.querySelectorAll('#preparing-steps li')) {
    const i = STAGES.indexOf(li.dataset.stage);
    li.className = i === at ? 'current' : (at >= 0 && i < at ? 'done' : '');
  }
  // A history from a database has no unpacking nor building of its own.
  if (s.stage === 'indexing' && !state.sawArchiveStage) {
    for (const li of document.querySelectorAll('#preparing-steps li')) li.hidden = li.dataset.stage !== 'indexing';
  }
  if (s.stage === 'unpacking' || s.stage === 'building') state.sawArchiveStage = true;
}

// Asks how the preparation goes until the history is ready (true) or has failed (false).
async function waitUntilReady() {
  for (;;) {
    const s = await api('/api/status');
    state.stages.push(s.stage);
    if (s.ready) {
      document.body.classList.remove('preparing');
      $('preparing').hidden = true;
      return true;
    }
    if (s.stage === 'failed') {
      document.body.classList.remove('preparing');
      document.body.classList.add('failed');
      $('preparing').hidden = true;
      showBanner(`История не открыта: ${s.failure}`);
      document.body.dataset.loaded = 'failed';
      return false;
    }
    showPreparation(s);
    await new Promise((r) => setTimeout(r, STATUS_MS));
  }
}

// ------------------------------------------------------------------ start

async function start() {
  try {
    if (!await waitUntilReady()) return;
    const [meta, catalog] = await Promise.all([api('/api/meta'), api('/api/catalog')]);
    state.meta = meta;
    state.catalog = catalog;
    for (const item of [...catalog.params, ...catalog.settings]) state.items.set(item.key, item);
    renderHeader(meta);
    loadSettings().catch(failed);
    if (meta.header.from == null) {
      showBanner('В истории нет записей');
      document.body.classList.add('empty');
      document.body.dataset.loaded = 'empty';
      return;
    }
    state.whole = { from: meta.header.from, to: meta.header.to };
    const a = readAddress();
    state.defs = a.defs && a.defs.length ? a.defs : defaultDefs();
    state.bookmark = a.bookmark ?? null;
    if (meta.errorHistory.rows > 0) $('erhist-toggle').hidden = false;
    renderBookmarks();
    buildPanels();
    const w = a.window || state.whole;
    await setWindow(w.from, w.to, { push: false });
  } catch (e) {
    failed(e);
  }
}

$('window-form').addEventListener('submit', windowFromFields);
$('whole').addEventListener('click', () => setWindow(state.whole.from, state.whole.to));
$('back').addEventListener('click', () => history.back());
$('zoom-in').addEventListener('click', () => zoom(0.5));
$('zoom-out').addEventListener('click', () => zoom(2));
$('export').addEventListener('click', exportWindow);
$('csv').addEventListener('click', csvWindow);
$('close').addEventListener('click', closeViewer);
$('pick').addEventListener('click', togglePicker);
$('picker-close').addEventListener('click', togglePicker);
$('picker-search').addEventListener('input', renderPicker);
$('erhist').addEventListener('change', () => { buildPanels(); refresh(); });
$('grid-prev').addEventListener('click', () => {
  state.gridOffset = Math.max(0, state.gridOffset - GRID_PAGE);
  loadGrid(state.request).catch(failed);
});
$('grid-next').addEventListener('click', () => { state.gridOffset += GRID_PAGE; loadGrid(state.request).catch(failed); });
$('settings-prev').addEventListener('click', () => {
  state.settingsOffset = Math.max(0, state.settingsOffset - SETTINGS_PAGE);
  loadSettings().catch(failed);
});
$('settings-next').addEventListener('click', () => {
  state.settingsOffset += SETTINGS_PAGE;
  loadSettings().catch(failed);
});
let resizeTimer = null;
window.addEventListener('resize', () => {
  clearTimeout(resizeTimer);
  resizeTimer = setTimeout(() => {
    for (const p of state.panels) p.plot.setSize({ width: chartWidth(), height: CHART_HEIGHT });
    if (state.window) refresh();
  }, 200);
});
if (window.matchMedia) {
  matchMedia('(prefers-color-scheme: dark)').addEventListener('change', () => {
    if (state.window) { buildPanels(); refresh(); }
  });
}
$('back').disabled = true;
// For the browser test: the charts, to compare a marker with the chart's own x of its time.
window.histview = { state };
watchViewer();
start();
