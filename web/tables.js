// The tables beside and under the charts: the window's events, the window's records (the
// grid) and the setting changes, the latter two a page at a time.
import { $ } from './dom.js';
import { timeText } from './time_text.js';

const GRID_PAGE = 100;
const SETTINGS_PAGE = 50;

function cells(r, texts) {
  for (const v of texts) {
    const td = document.createElement('td');
    td.textContent = v;
    r.append(td);
  }
}

function eventKind(m) {
  if (m.event && m.defense) return 'Событие, защита';
  return m.defense ? 'Защита' : 'Событие';
}

// The markers of the window as lines; a click on one calls go(t) with its time.
export class EventList {
  constructor(go) { this.go = go; }

  render(markers, total) {
    const tbody = $('events').tBodies[0];
    tbody.innerHTML = '';
    for (const m of markers) {
      const r = document.createElement('tr');
      r.dataset.t = String(m.t);
      r.className = m.defense ? 'defense' : 'event';
      // The kind column says "Защита" already.
      const text = m.event ? m.title : m.title.replace(/^защита: /, '');
      cells(r, [timeText(m.t), eventKind(m), text]);
      r.addEventListener('click', () => this.go(m.t));
      tbody.append(r);
    }
    $('events-count').textContent = total > markers.length
      ? `(показаны ${markers.length} из ${total})` : `(${total})`;
  }

  highlight(t) {
    for (const r of $('events').tBodies[0].rows) r.classList.toggle('current', Number(r.dataset.t) === t);
  }
}

// The pager `name` (grid, settings) under a page of `size` rows from `offset`.
function showPager(name, offset, size, page) {
  const first = page.rows.length ? offset + 1 : 0;
  $(`${name}-page`).textContent = `${first}–${offset + page.rows.length} из ${page.total}`;
  $(`${name}-count`).textContent = `(${page.total})`;
  $(`${name}-prev`).disabled = offset === 0;
  $(`${name}-next`).disabled = offset + size >= page.total;
}

// The records of the window, codes as their texts; a click on a row calls pick(t) with its
// time.
export class Grid {
  constructor(api, pick) {
    this.api = api;
    this.pick = pick;
    this.offset = 0;
  }

  turn(pages) { this.offset = Math.max(0, this.offset + pages * GRID_PAGE); }

  // The page of the window w; nothing is shown once current() says a newer window is asked for.
  async load(w, current) {
    const page = await this.api.ask('/api/grid', { from: w.from, to: w.to, offset: this.offset, limit: GRID_PAGE });
    if (!current()) return;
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
      cells(r, row.cells.map((cell, k) => (k === 0 ? timeText(row.t) : cell)));
      r.addEventListener('click', () => {
        for (const other of tbody.querySelectorAll('tr.current')) other.classList.remove('current');
        r.classList.add('current');
        this.pick(row.t);
      });
      tbody.append(r);
    }
    showPager('grid', this.offset, GRID_PAGE, page);
  }
}

// The setting changes in the order they were recorded (the settings history has no times).
export class SettingChanges {
  constructor(api) {
    this.api = api;
    this.offset = 0;
  }

  turn(pages) { this.offset = Math.max(0, this.offset + pages * SETTINGS_PAGE); }

  async load() {
    const page = await this.api.ask('/api/settings', { offset: this.offset, limit: SETTINGS_PAGE });
    const tbody = $('settings').tBodies[0];
    tbody.innerHTML = '';
    for (const row of page.rows) {
      const r = document.createElement('tr');
      cells(r, [row.n, row.id, row.operator, row.access]);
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
    showPager('settings', this.offset, SETTINGS_PAGE, page);
  }
}
