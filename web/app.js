// The page of histview: charts (uPlot) over the viewer's JSON interface. This module starts
// it: it waits for the history, then makes the parts of the page and wires them together,
// each part holding its own state and handed the others it needs:
//   api.js          the viewer's interface and whether the viewer still runs
//   status.js       the history's preparation; notices.js: messages, the banner, the ending
//   time_window.js  the visible window and its moves; address.js: the view in the address
//   layout.js       the panels shown and the bookmark buttons; picker.js: the picker
//   charts.js       the chart panels and their markers (markers.js, columns.js)
//   tables.js       the events, the grid and the setting changes; header.js: the header
//   downloads.js    the window's export and CSV; time_text.js, labels.js: the texts
import { addressText, readAddress } from './address.js';
import { Api } from './api.js';
import { Charts } from './charts.js';
import { $ } from './dom.js';
import { csvWindow, exportWindow } from './downloads.js';
import { renderHeader } from './header.js';
import { Layout } from './layout.js';
import { failed, showBanner, showEnded, showMessage } from './notices.js';
import { Picker } from './picker.js';
import { waitUntilReady } from './status.js';
import { EventList, Grid, SettingChanges } from './tables.js';
import { timeText } from './time_text.js';
import { TimeWindow } from './time_window.js';

// The Back button follows the browser's history of this page's windows.
function showBack() { $('back').disabled = !(history.state && history.state.depth > 0); }

// The address `text` into the browser's history: a step of its own (push) or in place of the
// current one.
function keepAddress(text, push) {
  if (text === location.hash) return;
  const depth = (history.state && history.state.depth) || 0;
  if (push) history.pushState({ depth: depth + 1 }, '', text);
  else history.replaceState({ depth }, '', text);
  showBack();
}

// The history as the viewer describes it: {meta, catalog, items: key -> item}.
async function loadHistory(api) {
  const [meta, catalog] = await Promise.all([api.ask('/api/meta'), api.ask('/api/catalog')]);
  const items = new Map();
  for (const item of [...catalog.params, ...catalog.settings]) items.set(item.key, item);
  return { meta, catalog, items };
}

function listen(id, type, f) { $(id).addEventListener(type, f); }

// The charts and tables of a history with records, in the view of the page's address.
function showHistory(api, shown) {
  const { meta } = shown;
  let requests = 0;   // the refreshes asked for
  // A test of whether no refresh is asked for after this call: an older one's answers are
  // not shown.
  const latest = () => { const seq = requests; return () => seq === requests; };

  const moves = new TimeWindow({ from: meta.header.from, to: meta.header.to }, {
    moved: (w) => { grid.offset = 0; charts.follow(w); },
    settled: async (push) => { saveAddress(push); await refresh(); },
  });
  api.onEnd(() => moves.stop());
  const layout = new Layout(shown, () => { rebuild(); saveAddress(false); refresh(); });
  const picker = new Picker(shown, (key, target) => layout.add(key, target));
  const events = new EventList((t) => goToEvent(t));
  const charts = new Charts(api, shown.items, moves, {
    removePanel: (index) => layout.removePanel(index),
    removeItem: (index, key) => layout.removeItem(index, key),
    highlight: (t) => events.highlight(t),
    markers: (list, total) => events.render(list, total),
  });
  const grid = new Grid(api, (t) => charts.pinRecord(t).catch(failed));

  function rebuild() {
    charts.build(layout.defs, $('erhist').checked);
    picker.renderTargets(layout.defs);
  }

  function saveAddress(push) {
    keepAddress(addressText({ window: moves.current, defs: layout.defs, bookmark: layout.bookmark }), push);
  }

  async function refresh() {
    if (api.ended) return;
    requests++;
    const current = latest();
    const w = moves.current;
    $('from').value = timeText(w.from);
    $('to').value = timeText(w.to);
    try {
      await Promise.all([charts.load(w, current), grid.load(w, current)]);
    } catch (e) {
      failed(e);
    }
  }

  // The window moves to an event: centred on it, a tenth of the current width (at least ten
  // minutes), the cursor on it.
  async function goToEvent(t) {
    const span = Math.max(600, (moves.current.to - moves.current.from) / 10);
    await moves.set(t - span / 2, t + span / 2, { delay: 0 });
    charts.pinTime(t);
    events.highlight(t);
  }

  listen('window-form', 'submit', async () => {
    try {
      const w = await api.ask('/api/window', { from: $('from').value, to: $('to').value });
      showMessage('');
      moves.set(w.from, w.to);
    } catch (e) {
      failed(e);
    }
  });
  listen('whole', 'click', () => moves.showWhole());
  listen('zoom-in', 'click', () => moves.zoom(0.5));
  listen('zoom-out', 'click', () => moves.zoom(2));
  listen('export', 'click', () => exportWindow(api, moves.current));
  listen('csv', 'click', () => csvWindow(api, charts.keys(), moves.current));
  listen('pick', 'click', () => picker.toggle());
  listen('picker-close', 'click', () => picker.toggle());
  listen('picker-search', 'input', () => picker.render());
  listen('erhist', 'change', () => { rebuild(); refresh(); });
  listen('grid-prev', 'click', () => { grid.turn(-1); grid.load(moves.current, latest()).catch(failed); });
  listen('grid-next', 'click', () => { grid.turn(1); grid.load(moves.current, latest()).catch(failed); });
  let resizeTimer = null;
  window.addEventListener('resize', () => {
    clearTimeout(resizeTimer);
    // Only charts of another width are drawn again: the series of a page that grows taller,
    // perhaps still loading, stay asked for.
    resizeTimer = setTimeout(() => { if (charts.resize()) refresh(); }, 200);
  });
  if (window.matchMedia) {
    matchMedia('(prefers-color-scheme: dark)').addEventListener('change', () => { rebuild(); refresh(); });
  }
  const readView = () => readAddress(location.hash, { items: shown.items, bookmarks: meta.bookmarks });
  window.addEventListener('popstate', () => {
    if (api.ended) return;
    const a = readView();
    showBack();
    if (a.defs && JSON.stringify(a.defs.map((d) => d.keys)) !== JSON.stringify(layout.defs.map((d) => d.keys))) {
      layout.set(a.defs, a.bookmark ?? null);
      rebuild();
    }
    const w = a.window || moves.whole;
    moves.set(w.from, w.to, { push: false, delay: 0 });
  });
  document.addEventListener('keydown', (e) => {
    if (api.ended || e.ctrlKey || e.altKey || e.metaKey) return;
    if (e.target.closest && e.target.closest('input, select, textarea')) return;
    const actions = { ArrowLeft: () => moves.pan(-0.25), ArrowRight: () => moves.pan(0.25),
                      '+': () => moves.zoom(0.5), '=': () => moves.zoom(0.5), '-': () => moves.zoom(2),
                      '_': () => moves.zoom(2) };
    const a = actions[e.key];
    if (!a) return;
    e.preventDefault();
    a();
  });

  const a = readView();
  layout.set(a.defs && a.defs.length ? a.defs : layout.defaults(), a.bookmark ?? null);
  if (meta.errorHistory.rows > 0) $('erhist-toggle').hidden = false;
  rebuild();
  const w = a.window || moves.whole;
  return moves.set(w.from, w.to, { push: false });
}

async function start(api) {
  try {
    if (!await waitUntilReady(api)) return;
    const shown = await loadHistory(api);
    renderHeader(shown.meta);
    const settings = new SettingChanges(api);
    settings.load().catch(failed);
    listen('settings-prev', 'click', () => { settings.turn(-1); settings.load().catch(failed); });
    listen('settings-next', 'click', () => { settings.turn(1); settings.load().catch(failed); });
    if (shown.meta.header.from == null) {
      showBanner('В истории нет записей');
      document.body.classList.add('empty');
      return;
    }
    await showHistory(api, shown);
  } catch (e) {
    failed(e);
  }
}

function main() {
  const api = new Api(new URLSearchParams(location.search).get('token') || '');
  api.onEnd((text) => showEnded(text));
  listen('close', 'click', async () => {
    try { await api.ask('/api/close', {}, 'POST'); } catch (e) { /* already gone */ }
    api.end('Просмотр завершён. Окно можно закрыть.');
  });
  // The window's fields are the page's own: their form never leaves the page.
  listen('window-form', 'submit', (ev) => ev.preventDefault());
  listen('back', 'click', () => history.back());
  $('back').disabled = true;
  api.watch();
  start(api);
}

main();
