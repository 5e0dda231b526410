// Which panels are shown: the history's own charts, one bookmark group or the user's picks
// ({title, keys, problems} each), and the bookmark buttons that choose among them.
import { $ } from './dom.js';
import { seriesLabel } from './labels.js';

function defFromPanel(panel) {
  return { title: panel.title, keys: panel.items.map((i) => i.key), problems: panel.problems || [] };
}

// shown: the history shown, {meta, catalog, items}; changed(): called after every edit of
// the panels.
export class Layout {
  constructor(shown, changed) {
    this.shown = shown;
    this.changed = changed;
    this.defs = [];
    this.bookmark = null;   // index of the bookmark group shown, null: the charts
  }

  // The history's charts, else its parameters grouped by units.
  defaults() {
    const { meta, catalog } = this.shown;
    if (meta.charts.length) return meta.charts.map(defFromPanel);
    return catalog.unitPanels.map((p) => ({ title: p.title, keys: [...p.items], problems: [] }));
  }

  // The panels of an address or of the start, without calling changed().
  set(defs, bookmark) {
    this.defs = defs;
    this.bookmark = bookmark;
    this.renderBookmarks();
  }

  show(bookmark) {
    this.set(bookmark == null ? this.defaults() : [defFromPanel(this.shown.meta.bookmarks[bookmark])],
             bookmark);
    this.changed();
  }

  removePanel(index) {
    this.defs.splice(index, 1);
    this.set(this.defs, null);
    this.changed();
  }

  removeItem(index, key) {
    const def = this.defs[index];
    def.keys = def.keys.filter((k) => k !== key);
    if (!def.keys.length) { this.removePanel(index); return; }
    this.changed();
  }

  // The item of `key` onto the panel of index `target`, or onto a new one ("new").
  add(key, target) {
    const item = this.shown.items.get(key);
    if (!item) return;
    if (target === 'new' || !this.defs[Number(target)]) {
      this.defs.push({ title: seriesLabel(item), keys: [key], problems: [] });
    } else {
      const def = this.defs[Number(target)];
      if (!def.keys.includes(key)) def.keys.push(key);
    }
    this.set(this.defs, null);
    this.changed();
  }

  renderBookmarks() {
    const host = $('bookmarks');
    host.innerHTML = '';
    const groups = this.shown.meta.bookmarks;
    if (!groups.length) return;
    const all = document.createElement('button');
    all.textContent = 'Все графики';
    all.className = this.bookmark == null ? 'active' : '';
    all.addEventListener('click', () => this.show(null));
    host.append(all);
    groups.forEach((g, i) => {
      const b = document.createElement('button');
      b.textContent = g.title;
      b.title = g.items.map(seriesLabel).join('\n');
      b.className = this.bookmark === i ? 'active' : '';
      b.addEventListener('click', () => this.show(i));
      host.append(b);
    });
  }
}
