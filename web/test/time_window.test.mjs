// Where a move of the window ends: at least 10 s wide, at most the whole history, inside it,
// in whole seconds.
import assert from 'node:assert/strict';
import test from 'node:test';

import { windowWithin } from '../time_window.js';

test('a move ends inside the history', () => {
  const whole = { from: 1000, to: 2000 };
  const cases = [
    ['inside', [1100, 1200], { from: 1100, to: 1200 }],
    ['narrower than 10 s: widened to the right', [1100, 1103], { from: 1100, to: 1110 }],
    ['backwards: 10 s from its start', [1500, 1400], { from: 1500, to: 1510 }],
    ['before the start: moved in, its width kept', [900, 1000], { from: 1000, to: 1100 }],
    ['past the end: moved in, its width kept', [1950, 2050], { from: 1900, to: 2000 }],
    ['wider than the history: the whole', [0, 5000], { from: 1000, to: 2000 }],
    ['in whole seconds', [1100.4, 1200.9], { from: 1100, to: 1201 }],
  ];
  for (const [what, [from, to], expected] of cases) assert.deepEqual(windowWithin(from, to, whole), expected, what);
  assert.deepEqual(windowWithin(0, 100, { from: 50, to: 55 }), { from: 50, to: 55 }, 'a history shorter than 10 s');
});
