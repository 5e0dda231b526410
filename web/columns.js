// A chart's columns as uPlot draws them: the times first, then one array of values per
// series, null where a series has no value at a time.

// The union of two ascending time arrays, with each side's values placed on it.
export function mergeAxes(xa, ya, xb, yb) {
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

// The columns of a panel's parameters `keys` (and their error history's `ekeys`) from an
// answer of /api/series (null when none was asked for); a series the answer does not hold
// (yet: it is still being loaded) is a gap.
export function panelColumns(data, keys, ekeys) {
  const gap = (x) => x.map(() => null);
  const main = (data && data.params) || { x: [], series: {} };
  const ya = keys.map((k) => main.series[k] || gap(main.x));
  if (ekeys.length && data && data.errorHistory) {
    const eh = data.errorHistory;
    return mergeAxes(main.x, ya, eh.x, ekeys.map((k) => eh.series[k] || gap(eh.x)));
  }
  return [main.x, ...ya];
}

// The first index of the ascending `xs` whose time is not before t.
export function lowerBound(xs, t) {
  let lo = 0;
  let hi = xs.length;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (xs[mid] < t) lo = mid + 1; else hi = mid;
  }
  return lo;
}

// The columns with the record at time t put in its place: values[k] for the series of
// column k + 1 (null for a column it has none for).
export function withRecord(columns, t, values) {
  const at = lowerBound(columns[0], t);
  return columns.map((c, k) => {
    const copy = Array.from(c);
    copy.splice(at, 0, k === 0 ? t : (values[k - 1] ?? null));
    return copy;
  });
}
