// The page's address: #w=FROM-TO&c=Title:p2,p5;Title:p7&b=1 holds the window, the panels and
// the bookmark shown, so that a reload or a bookmark of the browser returns to the same view.

// view: {window: {from, to}, defs: [{title, keys}], bookmark: index or null}.
export function addressText({ window, defs, bookmark }) {
  const q = new URLSearchParams();
  q.set('w', `${window.from}-${window.to}`);
  q.set('c', defs.map((d) => `${d.title.replace(/[:;]/g, ' ')}:${d.keys.join(',')}`).join(';'));
  if (bookmark != null) q.set('b', String(bookmark));
  return `#${q}`;
}

// What of the view an address holds, as far as this history knows it: keys of no item of
// `items` (a Map or Set of keys) are left out, and so are panels left without keys and a
// bookmark that `bookmarks` does not have. Parts the address lacks are absent.
export function readAddress(hash, { items, bookmarks }) {
  const q = new URLSearchParams(hash.replace(/^#/, ''));
  const out = {};
  const w = /^(\d+)-(\d+)$/.exec(q.get('w') || '');
  if (w) out.window = { from: Number(w[1]), to: Number(w[2]) };
  if (q.has('c')) {
    out.defs = q.get('c').split(';').filter((p) => p.includes(':')).map((p) => {
      const at = p.lastIndexOf(':');
      return { title: p.slice(0, at), keys: p.slice(at + 1).split(',').filter((k) => items.has(k)),
               problems: [] };
    }).filter((d) => d.keys.length);
  }
  if (q.has('b') && bookmarks[Number(q.get('b'))]) out.bookmark = Number(q.get('b'));
  return out;
}
