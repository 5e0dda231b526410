// The page of histview: charts (uPlot) over the viewer's JSON interface.
'use strict';

const token = new URLSearchParams(location.search).get('token') || '';
const $ = (id) => document.getElementById(id);
const COLORS = ['#1f77b4', '#d62728', '#2ca02c', '#9467bd', '#ff7f0e', '#8c564b', '#e377c2',
                '#17becf', '#7f7f7f', '#bcbd22'];
const GRID_PAGE = 100;
const SETTINGS_PAGE = 50;

const state = {
  meta: null,
  whole: null,        // {from, to}
  window: null,       // {from, to}: the visible window
  panels: [],         // {def, plot, el, keys}
  bookmark: null,     // index of the shown bookmark group, null: the charts
  gridOffset: 0,
  gridTotal: 0,
  gridRows: [],
  settingsOffset: 0,
  settingsTotal: 0,
  markers: [],
  request: 0,
};

async function api(path, params = {}, method = 'GET') {
  const q = new URLSearchParams({ ...params, token });
  const res = await fetch(`${path}?${q}`, { method });
  let body = null;
  try { body = await res.json(); } catch (e) { /* not JSON */ }
  if (!res.ok) throw new Error((body && body.error) || `${res.status} ${res.statusText}`);
  return body;
}

function showMessage(text, info = false) {
  const m = $('message');
  m.textContent = text;
  m.className = info ? 'info' : '';
  m.hidden = !text;
}

function pad(n) { return String(n).padStart(2, '0'); }
// Times are the history's own clock, shown as recorded (no time zone).
function timeText(t) {
  const d = new Date(t * 1000);
  return `${d.getUTCFullYear()}.${pad(d.getUTCMonth() + 1)}.${pad(d.getUTCDate())} ` +
         `${pad(d.getUTCHours())}:${pad(d.getUTCMinutes())}:${pad(d.getUTCSeconds())}`;
}
function boundText(t) { return timeText(t).replace(' ', '_').replace(/:/g, '-'); }

function numberText(v) {
  if (v == null || Number.isNaN(v)) return '—';
  return String(Math.round(v * 1e6) / 1e6);
}

function seriesLabel(item) {
  return item.units ? `${item.title}, ${item.units}` : item.title;
}

// ------------------------------------------------------------------ header

function renderHeader(meta) {
  const h = meta.header;
  $('source').textContent = h.source || '';
  const facts = [
    ['Скважина', h.well], ['Куст', h.cluster], ['Месторождение', h.field],
    ['Версия КСУ', h.version], ['Начало', h.first], ['Конец', h.last],
    ['Записей', h.records],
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

// ------------------------------------------------------------------ charts

function panelDefs() {
  const meta = state.meta;
  if (state.bookmark != null) {
    const b = meta.bookmarks[state.bookmark];
    return [{ title: b.title, items: b.items, problems: b.problems }];
  }
  return meta.charts;
}

function markerPlugin() {
  return {
    hooks: {
      draw: (u) => {
        const ctx = u.ctx;
        const { top, height } = u.bbox;
        ctx.save();
        for (const m of state.markers) {
          const x = Math.round(u.valToPos(m.t, 'x', true));
          if (x < u.bbox.left || x > u.bbox.left + u.bbox.width) continue;
          ctx.strokeStyle = m.defense ? 'rgba(210,20,20,0.55)' : 'rgba(227,155,0,0.45)';
          ctx.beginPath();
          ctx.moveTo(x + 0.5, top);
          ctx.lineTo(x + 0.5, top + height);
          ctx.stroke();
        }
        ctx.restore();
      },
    },
  };
}

function buildPanels() {
  for (const p of state.panels) p.plot && p.plot.destroy();
  state.panels = [];
  const host = $('charts');
  host.innerHTML = '';
  const withErhist = $('erhist').checked;
  for (const def of panelDefs()) {
    const el = document.createElement('div');
    el.className = 'panel';
    const h = document.createElement('h3');
    h.textContent = def.title;
    el.append(h);
    const params = def.items.filter((i) => i.dic === 1);
    const settings = def.items.filter((i) => i.dic === 0);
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
    if (!params.length) continue;
    const keys = params.map((i) => i.key);
    const series = [{ value: (u, v) => (v == null ? '—' : timeText(v)) }];
    params.forEach((item, k) => {
      series.push({
        label: seriesLabel(item),
        stroke: COLORS[k % COLORS.length],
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
          stroke: COLORS[k % COLORS.length],
          width: 0,
          paths: () => null,
          points: { show: true, size: 6, fill: COLORS[k % COLORS.length] },
          value: (u, v) => (v == null ? '—' : `${numberText(v)}${item.units ? ' ' + item.units : ''}`),
        });
      });
    }
    const plotEl = document.createElement('div');
    el.append(plotEl);
    const opts = {
      width: chartWidth(),
      height: 220,
      tzDate: (ts) => uPlot.tzDate(new Date(ts * 1e3), 'Etc/UTC'),
      series,
      scales: { x: { time: true } },
      legend: { live: true },
      cursor: {
        sync: { key: 'histview', setSeries: false },
        drag: { x: true, y: false, setScale: false },
        bind: {
          dblclick: () => () => { setWindow(state.whole.from, state.whole.to); return null; },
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
    state.panels.push({ def, el, plot, keys, ekeys });
  }
}

function chartWidth() {
  return Math.max(300, Math.min(window.innerWidth, document.documentElement.clientWidth) - 40);
}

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
  if (!keys.length) return;
  const points = state.panels.length ? Math.round(state.panels[0].plot.bbox.width / devicePixelRatio) || chartWidth() : chartWidth();
  const w = state.window;
  const [data, markers] = await Promise.all([
    api('/api/series', { from: w.from, to: w.to, points, keys: keys.join(',') }),
    api('/api/markers', { from: w.from, to: w.to, limit: 1000 }),
  ]);
  if (seq !== state.request) return;
  state.markers = markers.markers;
  renderMarkers(markers);
  for (const p of state.panels) {
    const main = data.params || { x: [], series: {} };
    const ya = p.keys.map((k) => main.series[k] || []);
    let cols;
    if (p.ekeys.length && data.errorHistory) {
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
  const rows = data.params ? data.params.rows : 0;
  $('window-text').textContent = `${timeText(w.from)} — ${timeText(w.to)}: ${rows} записей` +
    (data.params && data.params.reduced ? ' (минимумы и максимумы по пикселям)' : '');
}

function renderMarkers(markers) {
  const strip = $('markers-strip');
  strip.innerHTML = '';
  const p = state.panels[0];
  if (!p) return;
  const left = p.plot.bbox.left / devicePixelRatio;
  const width = p.plot.bbox.width / devicePixelRatio;
  const { from, to } = state.window;
  strip.style.marginLeft = `${12 + 4 + left}px`;
  strip.style.width = `${width}px`;
  for (const m of markers.markers) {
    const d = document.createElement('div');
    d.style.left = `${((m.t - from) / Math.max(1, to - from)) * width - 1}px`;
    d.className = m.defense ? 'defense' : 'event';
    d.title = `${m.time}: ${m.title}`;
    d.addEventListener('click', () => setCursorTime(m.t));
    strip.append(d);
  }
  strip.title = markers.total > markers.markers.length
    ? `показаны ${markers.markers.length} из ${markers.total} событий окна` : '';
}

function setCursorTime(t) {
  for (const p of state.panels) {
    const left = p.plot.valToPos(t, 'x');
    p.plot.setCursor({ left, top: p.plot.bbox.height / devicePixelRatio / 2 });
  }
}

// ------------------------------------------------------------------ grid

async function loadGrid(seq) {
  const w = state.window;
  const page = await api('/api/grid', { from: w.from, to: w.to, offset: state.gridOffset, limit: GRID_PAGE });
  if (seq !== state.request) return;
  state.gridTotal = page.total;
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
    for (const cell of row.cells) {
      const td = document.createElement('td');
      td.textContent = cell;
      r.append(td);
    }
    r.addEventListener('click', () => {
      for (const other of tbody.querySelectorAll('tr.current')) other.classList.remove('current');
      r.classList.add('current');
      setCursorTime(row.t);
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
  state.settingsTotal = page.total;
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
  const seq = ++state.request;
  $('from').value = boundText(state.window.from);
  $('to').value = boundText(state.window.to);
  try {
    await Promise.all([loadCharts(seq), loadGrid(seq)]);
    document.body.dataset.loaded = String(seq);
  } catch (e) {
    showMessage(e.message);
  }
}

function setWindow(from, to) {
  state.window = { from: Math.max(from, state.whole.from), to: Math.min(to, state.whole.to) };
  if (state.window.from > state.window.to) state.window = { ...state.whole };
  state.gridOffset = 0;
  refresh();
}

async function windowFromFields(ev) {
  ev.preventDefault();
  try {
    const w = await api('/api/window', { from: $('from').value, to: $('to').value });
    showMessage('');
    setWindow(w.from, w.to);
  } catch (e) {
    showMessage(e.message);
  }
}

// ------------------------------------------------------------------ bookmarks, export, close

function renderBookmarks() {
  const host = $('bookmarks');
  host.innerHTML = '';
  const groups = state.meta.bookmarks;
  if (!groups.length) return;
  const all = document.createElement('button');
  all.textContent = 'Все графики';
  all.className = state.bookmark == null ? 'active' : '';
  all.addEventListener('click', () => { state.bookmark = null; renderBookmarks(); buildPanels(); refresh(); });
  host.append(all);
  groups.forEach((g, i) => {
    const b = document.createElement('button');
    b.textContent = g.title;
    b.title = g.items.map(seriesLabel).join('\n');
    b.className = state.bookmark === i ? 'active' : '';
    b.addEventListener('click', () => { state.bookmark = i; renderBookmarks(); buildPanels(); refresh(); });
    host.append(b);
  });
}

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
    showMessage(e.message);
  } finally {
    button.disabled = false;
  }
}

async function closeViewer() {
  try { await api('/api/close', {}, 'POST'); } catch (e) { /* already gone */ }
  document.body.innerHTML = '<p style="margin:2em">Просмотр завершён. Окно можно закрыть.</p>';
}

// ------------------------------------------------------------------ start

async function start() {
  try {
    const meta = await api('/api/meta');
    state.meta = meta;
    renderHeader(meta);
    if (meta.header.from == null) {
      showMessage('В истории нет записей с читаемым временем.');
      return;
    }
    state.whole = { from: meta.header.from, to: meta.header.to };
    state.window = { ...state.whole };
    if (meta.errorHistory.rows > 0) $('erhist-toggle').hidden = false;
    renderBookmarks();
    buildPanels();
    await Promise.all([refresh(), loadSettings()]);
  } catch (e) {
    showMessage(e.message);
  }
}

$('window-form').addEventListener('submit', windowFromFields);
$('whole').addEventListener('click', () => setWindow(state.whole.from, state.whole.to));
$('export').addEventListener('click', exportWindow);
$('close').addEventListener('click', closeViewer);
$('erhist').addEventListener('change', () => { buildPanels(); refresh(); });
$('grid-prev').addEventListener('click', () => { state.gridOffset = Math.max(0, state.gridOffset - GRID_PAGE); loadGrid(state.request); });
$('grid-next').addEventListener('click', () => { state.gridOffset += GRID_PAGE; loadGrid(state.request); });
$('settings-prev').addEventListener('click', () => { state.settingsOffset = Math.max(0, state.settingsOffset - SETTINGS_PAGE); loadSettings(); });
$('settings-next').addEventListener('click', () => { state.settingsOffset += SETTINGS_PAGE; loadSettings(); });
let resizeTimer = null;
window.addEventListener('resize', () => {
  clearTimeout(resizeTimer);
  resizeTimer = setTimeout(() => {
    for (const p of state.panels) p.plot.setSize({ width: chartWidth(), height: 220 });
    if (state.window) refresh();
  }, 200);
});
start();
