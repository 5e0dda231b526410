// The parameter picker: every parameter and setting of the dictionaries, grouped by the
// history's bookmark groups, searchable by title, name and units; a pick goes onto a chart
// or a new one.
import { $ } from './dom.js';

// shown: the history shown, {meta, catalog, items}; add(key, target): the item picked, for
// the target chosen ("new" or a panel's index).
export class Picker {
  constructor(shown, add) {
    this.shown = shown;
    this.add = add;
  }

  groups() {
    const { meta, catalog, items } = this.shown;
    const groups = [];
    const grouped = new Set();
    for (const b of meta.bookmarks) {
      const keys = b.items.map((i) => i.key).filter((k) => items.has(k));
      keys.forEach((k) => grouped.add(k));
      groups.push({ title: b.title, keys });
    }
    const rest = catalog.params.map((i) => i.key).filter((k) => !grouped.has(k));
    groups.push({ title: groups.length ? 'Остальные параметры' : 'Параметры', keys: rest });
    const settings = catalog.settings.map((i) => i.key).filter((k) => !grouped.has(k));
    if (settings.length) groups.push({ title: 'Уставки (без времени записи)', keys: settings });
    return groups;
  }

  render() {
    const words = $('picker-search').value.toLowerCase().split(/\s+/).filter(Boolean);
    const host = $('picker-list');
    host.innerHTML = '';
    let shown = 0;
    for (const g of this.groups()) {
      const items = g.keys.map((k) => this.shown.items.get(k)).filter((item) => {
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
        b.addEventListener('click', () => this.add(item.key, $('picker-target').value));
        host.append(b);
        shown++;
      }
    }
    if (!shown) host.textContent = 'Ничего не найдено.';
  }

  // The charts a pick can go onto: a new one or one of the panels `defs`.
  renderTargets(defs) {
    const select = $('picker-target');
    const value = select.value;
    select.innerHTML = '';
    const fresh = document.createElement('option');
    fresh.value = 'new';
    fresh.textContent = 'на новый график';
    select.append(fresh);
    defs.forEach((d, i) => {
      const o = document.createElement('option');
      o.value = String(i);
      o.textContent = `на график «${d.title}»`;
      select.append(o);
    });
    if ([...select.options].some((o) => o.value === value)) select.value = value;
  }

  toggle() {
    const p = $('picker');
    p.hidden = !p.hidden;
    $('pick').classList.toggle('active', !p.hidden);
    if (!p.hidden) { this.render(); $('picker-search').focus(); }
  }
}
