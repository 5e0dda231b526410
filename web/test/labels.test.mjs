// The page's counts in Russian: the noun takes the form its number asks for, by the rule of
// the programs' own texts (tests/text/count_text_test.cc holds the same table).
import assert from 'node:assert/strict';
import test from 'node:test';

import { countedNoun, recordsText } from '../labels.js';

test('a count of records takes the form its last digits ask for', () => {
  const cases = [
    [0, '0 записей'], [1, '1 запись'], [2, '2 записи'], [4, '4 записи'], [5, '5 записей'],
    [11, '11 записей'], [12, '12 записей'], [14, '14 записей'], [15, '15 записей'],
    [21, '21 запись'], [22, '22 записи'], [25, '25 записей'], [101, '101 запись'],
    [111, '111 записей'], [112, '112 записей'], [184, '184 записи'], [1001, '1001 запись'],
  ];
  for (const [count, text] of cases) assert.equal(recordsText(count), text, String(count));
});

test('any noun follows the same rule', () => {
  const bytes = ['байт', 'байта', 'байт'];
  assert.deepEqual([1, 3, 63, 184, 5, 11].map((n) => countedNoun(n, bytes)),
                   ['байт', 'байта', 'байта', 'байта', 'байт', 'байт']);
  assert.equal(countedNoun(-21, ['запись', 'записи', 'записей']), 'запись');
});
