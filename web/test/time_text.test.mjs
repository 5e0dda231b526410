// The page's time texts: the station's clock as the history stores it, whatever the zone of
// the browser, 24-hour, day first, Russian month names on the axis.
import assert from 'node:assert/strict';
import test from 'node:test';

import { axisTexts, timeText } from '../time_text.js';

const at = (iso) => Date.parse(`${iso}Z`) / 1000;   // a time of the station's clock

// Zones around the world, with and without summer time, on both sides of UTC, and with
// offsets of half and three quarters of an hour.
const ZONES = ['UTC', 'Europe/Moscow', 'Asia/Yekaterinburg', 'America/New_York', 'Asia/Kolkata',
               'Pacific/Chatham', 'Australia/Lord_Howe'];

function inEveryZone(f) {
  const kept = process.env.TZ;
  try {
    for (const zone of ZONES) {
      process.env.TZ = zone;
      f(zone);
    }
  } finally {
    if (kept === undefined) delete process.env.TZ; else process.env.TZ = kept;
  }
}

test('the zone of the browser changes what Date tells, so the cases below mean something', () => {
  inEveryZone((zone) => {
    if (zone !== 'UTC') assert.notEqual(new Date(0).getHours() * 60 + new Date(0).getMinutes(), 0, zone);
  });
});

test('a time is dd.MM.yyyy HH:mm:ss of the station in every zone of the browser', () => {
  const cases = [
    ['1970-01-01T00:00:00', '01.01.1970 00:00:00'],
    ['2016-10-25T00:00:00', '25.10.2016 00:00:00'],
    ['2016-10-25T13:05:09', '25.10.2016 13:05:09'],      // 24-hour
    ['2016-10-30T01:00:00', '30.10.2016 01:00:00'],      // Europe leaves summer time
    ['2016-03-27T02:30:00', '27.03.2016 02:30:00'],      // an hour Europe's clocks skip
    ['2016-11-06T01:30:00', '06.11.2016 01:30:00'],      // an hour New York has twice
    ['2016-02-29T23:59:59', '29.02.2016 23:59:59'],
    ['2016-12-31T23:59:59', '31.12.2016 23:59:59'],
  ];
  inEveryZone((zone) => {
    for (const [iso, text] of cases) assert.equal(timeText(at(iso)), text, `${iso} in ${zone}`);
  });
});

test('the time axis: the step decides the form, a date under the first tick and a new day', () => {
  const cases = [
    ['months, the year at the first and at January', 30 * 86400,
     ['2016-11-01T00:00:00', '2016-12-01T00:00:00', '2017-01-01T00:00:00', '2017-02-01T00:00:00'],
     ['ноя 2016', 'дек', 'янв 2017', 'фев']],
    ['days, the year at the first and where it changes', 86400,
     ['2016-12-30T00:00:00', '2016-12-31T00:00:00', '2017-01-01T00:00:00', '2017-01-02T00:00:00'],
     ['30.12.2016', '31.12', '01.01.2017', '02.01']],
    ['minutes, the date where the day changes', 1800,
     ['2016-10-25T23:00:00', '2016-10-25T23:30:00', '2016-10-26T00:00:00', '2016-10-26T00:30:00'],
     ['23:00\n25.10.2016', '23:30', '00:00\n26.10.2016', '00:30']],
    ['a new month on the same day of the month', 3600 * 24 * 0.5,
     ['2016-10-26T12:00:00', '2016-11-26T12:00:00'],
     ['12:00\n26.10.2016', '12:00\n26.11.2016']],
    ['seconds', 10,
     ['2016-10-25T12:00:00', '2016-10-25T12:00:10', '2016-10-25T12:00:20'],
     ['12:00:00\n25.10.2016', '12:00:10', '12:00:20']],
  ];
  inEveryZone((zone) => {
    for (const [what, step, times, texts] of cases) {
      assert.deepEqual(axisTexts(times.map(at), step), texts, `${what} in ${zone}`);
    }
  });
  assert.deepEqual(axisTexts([null, at('2016-10-25T12:00:00')], 60)[0], null, 'no tick, no label');
});
