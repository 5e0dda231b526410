// Marker groups: a mark holds the markers less than CLUSTER_PX after its first one and stands
// among them, however dense the window; markers off the chart have no mark.
import assert from 'node:assert/strict';
import test from 'node:test';

import { CLUSTER_PX, clusters } from '../markers.js';

const x = (t) => t;   // a chart whose x of a time is the time itself
const marks = (xs, width = 100) => clusters(xs.map((t) => ({ t })), x, width)
  .map((g) => ({ x: g.x, times: g.items.map((m) => m.t) }));

test('close markers share a mark, from the first one of the mark on', () => {
  const cases = [
    ['no markers', [], []],
    ['one marker', [40], [{ x: 40, times: [40] }]],
    ['just under the distance: one mark, in the middle', [10, 10 + CLUSTER_PX - 0.1],
     [{ x: 10 + (CLUSTER_PX - 0.1) / 2, times: [10, 10 + CLUSTER_PX - 0.1] }]],
    ['at the distance: two marks', [10, 10 + CLUSTER_PX], [{ x: 10, times: [10] }, { x: 16, times: [16] }]],
    ['measured from the first of the mark, not from the last',
     [10, 14, 18, 22], [{ x: 12, times: [10, 14] }, { x: 20, times: [18, 22] }]],
    ['markers at the same time', [30, 30, 30], [{ x: 30, times: [30, 30, 30] }]],
    ['off the chart (half a pixel of slack at each edge)', [-1, -0.5, 50, 100.5, 101],
     [{ x: -0.5, times: [-0.5] }, { x: 50, times: [50] }, { x: 100.5, times: [100.5] }]],
  ];
  for (const [what, xs, expected] of cases) assert.deepEqual(marks(xs), expected, what);
});

test('markers a pixel apart over the whole chart make narrow marks all along it', () => {
  const width = 1000;
  const xs = [...Array(width).keys()].map((i) => i + 0.5);
  const groups = clusters(xs.map((t) => ({ t })), x, width);
  assert.equal(groups.length, Math.ceil(width / CLUSTER_PX));
  for (const g of groups) {
    assert.ok(g.x1 - g.x0 < CLUSTER_PX && g.x0 <= g.x && g.x <= g.x1, JSON.stringify(g));
  }
  assert.deepEqual(groups.flatMap((g) => g.items.map((m) => m.t)), xs, 'each marker in one mark, in order');
});

test('the chart decides where a marker falls', () => {
  // A window of 600 s on 300 px: two seconds a pixel, so 10 s apart is 5 px.
  const groups = clusters([{ t: 1000 }, { t: 1010 }, { t: 1012 }], (t) => (t - 1000) / 2, 300);
  assert.deepEqual(groups.map((g) => g.items.map((m) => m.t)), [[1000, 1010], [1012]]);
});
