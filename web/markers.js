// Markers (events and protections) grouped by where they fall on a chart.

export const CLUSTER_PX = 6;   // markers closer than this many pixels show as one

// The marks of `markers` (in time order) on a chart `width` pixels wide whose x of a time is
// xOf(t): a mark holds the markers that lie less than CLUSTER_PX from its first one, so that
// it stands where they are however dense the window; markers off the chart have none.
// Each mark: {x0, x1: the x of its first and last marker, x: its middle, items}.
export function clusters(markers, xOf, width) {
  const out = [];
  for (const m of markers) {
    const x = xOf(m.t);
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
