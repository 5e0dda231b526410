// The page's address: the view written into it comes back when it is read, and an address
// written by hand or for another history gives what this history has of it.
import assert from 'node:assert/strict';
import test from 'node:test';

import { addressText, readAddress } from '../address.js';

const history = { items: new Set(['p2', 'p5', 'p7', 's3']), bookmarks: [{ title: 'Двигатель' }, { title: 'Скважина' }] };
const def = (title, keys) => ({ title, keys, problems: [] });

test('a view comes back from its address', () => {
  const cases = [
    ['one panel, the charts', { window: { from: 1477353600, to: 1477699199 }, defs: [def('Токи', ['p2', 'p5'])], bookmark: null }],
    ['a bookmark', { window: { from: 0, to: 10 }, defs: [def('Двигатель', ['p7'])], bookmark: 1 }],
    ['the first bookmark', { window: { from: 5, to: 100 }, defs: [def('Двигатель', ['p7'])], bookmark: 0 }],
    ['titles with the address\'s own signs', { window: { from: 1, to: 2 },
      defs: [def('Ток & напряжение = 100 % #1 ?', ['p2']), def('Уставка, А', ['s3', 'p5'])], bookmark: null }],
    ['no panels', { window: { from: 1, to: 2 }, defs: [], bookmark: null }],
  ];
  for (const [what, view] of cases) {
    const back = readAddress(addressText(view), history);
    assert.deepEqual(back, { window: view.window, defs: view.defs, ...(view.bookmark != null && { bookmark: view.bookmark }) }, what);
  }
});

test('the signs that part the panels of an address become blanks in their titles', () => {
  const view = { window: { from: 1, to: 2 }, defs: [def('Ток: фаза A; фаза B', ['p2']), def('Т', ['p5'])], bookmark: null };
  assert.deepEqual(readAddress(addressText(view), history).defs, [def('Ток  фаза A  фаза B', ['p2']), def('Т', ['p5'])]);
});

test('an address gives what this history has of it', () => {
  const cases = [
    ['nothing', '', {}],
    ['a bare hash', '#', {}],
    ['the window alone', '#w=10-20', { window: { from: 10, to: 20 } }],
    ['a window not in seconds', '#w=10.5-20', {}],
    ['a window of one bound', '#w=10-', {}],
    ['a negative window', '#w=-10-20', {}],
    ['keys of no item are left out', '#c=A:p2,x9,p5', { defs: [def('A', ['p2', 'p5'])] }],
    ['a panel without a known key is left out', '#c=A:x9;B:p7', { defs: [def('B', ['p7'])] }],
    ['a panel without a colon is left out', '#c=A;B:p7', { defs: [def('B', ['p7'])] }],
    ['the last colon ends the title', '#c=A:B:p7', { defs: [def('A:B', ['p7'])] }],
    ['an empty list of panels', '#c=', { defs: [] }],
    ['a bookmark the history has', '#b=1', { bookmark: 1 }],
    ['a bookmark it has not', '#b=2', {}],
    ['a bookmark that is no number', '#b=x', {}],
    ['without the hash sign', 'w=1-2&b=0', { window: { from: 1, to: 2 }, bookmark: 0 }],
  ];
  for (const [what, hash, expected] of cases) assert.deepEqual(readAddress(hash, history), expected, what);
});
