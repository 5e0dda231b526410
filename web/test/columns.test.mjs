// A chart's columns: the parameters' times merged with those of the error history, each
// value at its own time, and a single record put in its place.
import assert from 'node:assert/strict';
import test from 'node:test';

import { lowerBound, mergeAxes, panelColumns, withRecord } from '../columns.js';

test('two time axes merge into one, each side\'s values at their own times', () => {
  const cases = [
    ['both empty', [[], [[]], [], [[]]], [[], [], []]],
    ['one side empty', [[1, 2], [[10, 20]], [], [[]]], [[1, 2], [10, 20], [null, null]]],
    ['apart', [[1, 2], [[10, 20]], [3, 4], [[30, 40]]],
     [[1, 2, 3, 4], [10, 20, null, null], [null, null, 30, 40]]],
    ['interleaved', [[1, 3], [[10, 30]], [2, 4], [[20, 40]]],
     [[1, 2, 3, 4], [10, null, 30, null], [null, 20, null, 40]]],
    ['the same time once, with the values of both', [[1, 2, 5], [[10, 20, 50]], [2, 5], [[200, 500]]],
     [[1, 2, 5], [10, 20, 50], [null, 200, 500]]],
    ['several series a side, nulls kept', [[1, 3], [[10, null], [11, 31]], [3], [[300], [301]]],
     [[1, 3], [10, null], [11, 31], [null, 300], [null, 301]]],
  ];
  for (const [what, [xa, ya, xb, yb], expected] of cases) assert.deepEqual(mergeAxes(xa, ya, xb, yb), expected, what);
});

test('a panel\'s columns from an answer of /api/series', () => {
  const data = {
    params: { x: [1, 3], series: { p2: [10, 30], p5: [11, 31] } },
    errorHistory: { x: [2], series: { e2: [20] } },
  };
  const cases = [
    ['its parameters in its order', data, ['p5', 'p2'], [], [[1, 3], [11, 31], [10, 30]]],
    ['with the error history', data, ['p2'], ['e2'], [[1, 2, 3], [10, null, 30], [null, 20, null]]],
    ['a key the answer does not hold (yet): a gap', data, ['p9', 'p2'], [], [[1, 3], [null, null], [10, 30]]],
    ['an error history key it does not hold', data, ['p2'], ['e5'], [[1, 2, 3], [10, null, 30], [null, null, null]]],
    ['an answer without an error history', { params: data.params }, ['p2'], ['e2'], [[1, 3], [10, 30]]],
    ['no answer (nothing charted)', null, ['p2'], ['e2'], [[], []]],
  ];
  for (const [what, answer, keys, ekeys, expected] of cases) {
    assert.deepEqual(panelColumns(answer, keys, ekeys), expected, what);
  }
});

test('a record goes into its place among the times', () => {
  const cases = [
    ['before all', [5, 10], 1, 0],
    ['between', [5, 10], 7, 1],
    ['at a time present', [5, 7, 10], 7, 1],
    ['after all', [5, 10], 11, 2],
    ['into none', [], 3, 0],
  ];
  for (const [what, xs, t, index] of cases) assert.equal(lowerBound(xs, t), index, what);
  assert.deepEqual(withRecord([[1, 5], [10, 50], [100, 500]], 3, [30]), [[1, 3, 5], [10, 30, 50], [100, null, 500]],
                   'a column without a value for it gets a gap');
});
