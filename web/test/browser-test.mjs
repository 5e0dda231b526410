// The viewer in a real browser: drives the system's Chromium (headless, through the DevTools
// protocol with puppeteer-core) against histview serving a generated history, the bundled
// samples, a history without records, and checks what a person sees.
//   node web/test/browser-test.mjs BUILD_DIR WORK_DIR
import { spawn, execFileSync } from 'node:child_process';
import { copyFileSync, mkdirSync, mkdtempSync, renameSync, rmSync, statSync, truncateSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { tmpdir } from 'node:os';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';
import assert from 'node:assert/strict';
import puppeteer from 'puppeteer-core';

const build = resolve(process.argv[2] || 'build');
const work = resolve(process.argv[3] || mkdtempSync(join(tmpdir(), 'histview-browser-')));
const examples = resolve(dirname(fileURLToPath(import.meta.url)), '../../examples');
const chromium = process.env.CHROMIUM || '/usr/bin/chromium';
const shots = process.env.HISTVIEW_SCREENSHOTS || work;
mkdirSync(shots, { recursive: true });

function step(text) { console.log(`-- ${text}`); }

const viewers = [];
// Whatever happens to this test, no viewer outlives it.
process.on('exit', () => { for (const v of viewers) if (v.exitCode === null) v.kill('SIGTERM'); });

async function startViewer(source) {
  const viewer = spawn(join(build, 'histview'), ['--no-browser', source],
    { stdio: ['ignore', 'pipe', 'inherit'] });
  viewers.push(viewer);
  const exited = new Promise((res) => viewer.on('exit', (code) => res(code)));
  const url = await new Promise((res, rej) => {
    const lines = createInterface({ input: viewer.stdout });
    lines.once('line', res);
    viewer.once('exit', (code) => rej(new Error(`histview ended with ${code} before its address`)));
  });
  assert.match(url, /^http:\/\/127\.0\.0\.1:\d+\/\?token=[0-9a-f]{32}$/);
  return { viewer, exited, url };
}

// What the page draws on its canvases (axis labels among it), recorded as it is drawn.
function recordCanvasTexts() {
  window.canvasTexts = [];
  const fill = CanvasRenderingContext2D.prototype.fillText;
  CanvasRenderingContext2D.prototype.fillText = function (text, ...rest) {
    window.canvasTexts.push(String(text));
    return fill.call(this, text, ...rest);
  };
}

async function openPage(browser, url, { dark = false } = {}) {
  const page = await browser.newPage();
  await page.setViewport({ width: 1400, height: 1200 });
  await page.emulateMediaFeatures([{ name: 'prefers-color-scheme', value: dark ? 'dark' : 'light' }]);
  await page.evaluateOnNewDocument(recordCanvasTexts);
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  page.on('console', (m) => { if (m.type() === 'error') errors.push(m.text()); });
  page.errors = errors;
  await page.goto(url);
  return page;
}

// The page is still: the data of its last window has come and no other is on its way.
const loaded = (page) => page.waitForFunction(() => window.histview && !window.histview.state.refreshing &&
  document.body.dataset.loaded === String(window.histview.state.request), { timeout: 20000 });
const windowText = (page) => page.$eval('#window-text', (e) => e.textContent);
const legendTime = (page) => page.$eval('.panel .u-legend .u-series:first-child .u-value',
  (e) => e.textContent);

// Axis labels as a Russian reader expects them: 24-hour times, dd.MM[.yyyy] dates, Russian
// month names, numbers; never am/pm nor m/d/yy.
async function checkAxisTexts(page) {
  const texts = await page.evaluate(() => window.canvasTexts);
  assert.ok(texts.length > 0, 'the charts drew their axes');
  const bad = texts.filter((t) => /am|pm|\//i.test(t));
  assert.deepEqual(bad, [], 'no American time on the axes');
  const form = /^(\d\d:\d\d(:\d\d)?|\d\d\.\d\d(\.\d{4})?|(янв|фев|мар|апр|май|июн|июл|авг|сен|окт|ноя|дек)( \d{4})?|−?-?[\d.,]+(e[+-]?\d+)?[kMGTmµ]?|)$/;
  const odd = texts.filter((t) => !form.test(t));
  assert.deepEqual(odd, [], 'every axis label has a Russian form');
  assert.ok(texts.some((t) => /^\d\d:\d\d(:\d\d)?$/.test(t) || /^\d\d\.\d\d/.test(t)), JSON.stringify(texts));
  const legend = await page.$$eval('.panel .u-legend .u-series:first-child .u-label',
    (ls) => ls.map((l) => l.textContent));
  assert.ok(legend.length > 0 && legend.every((l) => l === 'Время'), JSON.stringify(legend));
}

// A single marker's mark sits where the chart puts its time, within 1 px.
async function checkMarkerX(page) {
  const found = await page.evaluate(() => {
    const panel = window.histview.state.panels[0];
    const u = panel.plot;
    const marks = [...panel.el.querySelectorAll('.mark:not(.cluster)')];
    const over = u.over.getBoundingClientRect();
    return marks.map((m) => {
      const r = m.getBoundingClientRect();
      return { mark: r.left + r.width / 2, chart: over.left + u.valToPos(Number(m.dataset.t), 'x'),
               t: Number(m.dataset.t) };
    });
  });
  assert.ok(found.length > 0, 'a single marker is shown');
  for (const f of found) assert.ok(Math.abs(f.mark - f.chart) <= 1, JSON.stringify(f));
  return found;
}

// A cluster's mark holds markers less than 6 px (the page's CLUSTER_PX) apart on the chart
// and stands among them, however many markers the window has.
async function checkClusters(page) {
  const found = await page.evaluate(() => {
    const panel = window.histview.state.panels[0];
    const u = panel.plot;
    const over = u.over.getBoundingClientRect();
    return [...panel.el.querySelectorAll('.mark.cluster')].map((m) => {
      const r = m.getBoundingClientRect();
      return { mark: r.left + r.width / 2 - over.left, x0: u.valToPos(Number(m.dataset.t), 'x'),
               x1: u.valToPos(Number(m.dataset.t1), 'x') };
    });
  });
  for (const f of found) {
    assert.ok(f.x1 - f.x0 < 6 && f.x0 - 1 <= f.mark && f.mark <= f.x1 + 1, JSON.stringify(f));
  }
  return found;
}

async function checkBannerWhenEnded(page, viewer, exited) {
  viewer.kill('SIGTERM');
  await exited;
  await page.waitForFunction(() => !document.querySelector('#banner').hidden &&
    document.querySelector('#banner').textContent.includes('завершена'), { timeout: 15000 });
  // It stops asking: nothing more goes out once the banner is up.
  let asked = 0;
  page.on('request', (r) => { if (r.url().includes('127.0.0.1')) asked++; });
  await new Promise((r) => setTimeout(r, 4000));
  await page.keyboard.press('ArrowRight');
  assert.equal(asked, 0, 'no request after the viewer ended');
}

// Chromium itself logs the refused connection of the request that found the viewer gone
// (one line, two at most when a poll and a request cross); that is the ending the banner
// shows, not a fault of the page, which adds nothing of its own.
function ownErrors(errors) {
  const refused = errors.filter((e) => e === 'Failed to load resource: net::ERR_CONNECTION_REFUSED');
  assert.ok(refused.length <= 2, `the page stopped asking: ${refused.length} refused requests`);
  return errors.filter((e) => !refused.includes(e));
}

const profile = mkdtempSync(join(tmpdir(), 'histview-chromium-'));
const browser = await puppeteer.launch({
  executablePath: chromium,
  headless: true,
  userDataDir: profile,
  args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
    '--disable-background-networking', '--disable-component-update', '--disable-sync',
    '--window-size=1400,1200'],
});
let failed = false;
try {
  // ---------------------------------------------------------------- the wait for a history
  // An archive large enough that unpacking, building and indexing it take seconds: the page
  // answers at once, shows the stage and its progress, then draws the history by itself.
  {
    execFileSync(join(build, 'histgen'), ['-out', work, '-name', 'large', '-records', '200000',
      '-params', '30', '-seed', '3', '-htr-only'], { stdio: 'ignore' });
    const v = await startViewer(join(work, 'large.htr'));
    const p = await openPage(browser, v.url);
    await p.waitForSelector('body.preparing #preparing:not([hidden])', { timeout: 15000 });
    const shown = await p.evaluate(() => ({
      stage: document.body.dataset.stage,
      title: document.querySelector('#preparing-stage').textContent,
      current: [...document.querySelectorAll('#preparing-steps li.current')].map((l) => l.textContent),
    }));
    assert.ok(['unpacking', 'building', 'indexing'].includes(shown.stage), JSON.stringify(shown));
    assert.match(shown.title, /^(Распаковка архива|Построение базы данных|Индексирование)(…|: \d+ %)$/);
    assert.equal(shown.current.length, 1, JSON.stringify(shown));
    await p.screenshot({ path: join(shots, 'preparing.png'), fullPage: false });
    // Progress as it comes: a count with its total appears under the title.
    await p.waitForFunction(() => /из/.test(document.querySelector('#preparing-count').textContent) ||
      !document.body.classList.contains('preparing'), { timeout: 30000 });
    await loaded(p);
    assert.equal(await p.$eval('#preparing', (e) => e.hidden), true, 'the stage view goes once ready');
    assert.ok(await p.$$eval('.panel canvas', (cs) => cs.length) > 0, 'the history draws when ready');
    assert.match(await p.$eval('#facts', (e) => e.textContent), /Записей200[\s\u00a0]?000/);
    const stages = await p.evaluate(() => window.histview.state.stages);
    assert.ok(stages.some((x) => x !== 'ready'), JSON.stringify(stages));
    assert.equal(stages.at(-1), 'ready');
    assert.deepEqual(p.errors, [], 'the wait and the drawing');
    await p.close();
    v.viewer.kill('SIGTERM');
    await v.exited;
    step(`stage view (${[...new Set(stages)].join(' → ')}), then the history draws`);
  }

  // An archive that cannot be unpacked: the converter's reason in a banner, no error.
  {
    const cut = join(work, 'cut.htr');
    copyFileSync(join(examples, 'sample.htr'), cut);
    truncateSync(cut, Math.floor(statSync(cut).size / 3));
    const v = await startViewer(cut);
    const p = await openPage(browser, v.url);
    await p.waitForSelector('body[data-loaded="failed"]', { timeout: 20000 });
    const banner = await p.$eval('#banner', (e) => (e.hidden ? '' : e.textContent));
    assert.match(banner, /^История не открыта: ошибка распаковки файла \.htr /);
    assert.equal(await p.$eval('#preparing', (e) => e.hidden), true);
    await new Promise((r) => setTimeout(r, 500));
    assert.deepEqual(p.errors, [], 'a failed preparation');
    await p.close();
    v.viewer.kill('SIGTERM');
    assert.equal(await v.exited, 1, 'a viewer whose history failed ends with 1');
    step('a failed preparation shows the converter\'s reason');
  }

  // ---------------------------------------------------------------- a generated archive
  // Charts, bookmarks, transcripts, events, protections and an error history of 60 changes.
  execFileSync(join(build, 'histgen'), ['-out', work, '-name', 'browser', '-records', '6000',
    '-params', '30', '-seed', '5', '-erhist', '60', '-htr-only'], { stdio: 'inherit' });
  const gen = await startViewer(join(work, 'browser.htr'));
  step(`histview at ${gen.url.replace(/token=.*/, 'token=…')}`);
  {
    const probe = await browser.newPage();
    const refused = await probe.goto(gen.url.replace(/\?token=.*/, ''));
    assert.equal(refused.status(), 403, 'without the token the page is refused');
    await probe.close();
  }
  const page = await openPage(browser, gen.url);
  const seriesRequests = [];
  page.on('request', (r) => { if (r.url().includes('/api/series')) seriesRequests.push(r.url()); });
  await loaded(page);
  step('page loaded');

  // The panels of chart_list, each with its series titled from the dictionary.
  const panels = await page.$$eval('.panel', (ps) => ps.map((p) => ({
    title: p.querySelector('h3 span').textContent,
    series: [...p.querySelectorAll('.u-legend .u-series .u-label')].map((l) => l.textContent),
  })));
  assert.deepEqual(panels.map((p) => p.title), ['Токи', 'Температуры']);
  assert.ok(panels[0].series.includes('Ток двигателя, А'), JSON.stringify(panels[0].series));
  assert.ok(panels[1].series.some((s) => s.startsWith('Температура')), JSON.stringify(panels[1].series));
  assert.equal(await page.$$eval('.panel canvas', (cs) => cs.length), 2);
  assert.match(await page.$eval('#facts', (e) => e.textContent), /Записей6000/);
  assert.match(await page.$eval('#facts', (e) => e.textContent), /Начало25\.10\.2016 00:00:00/);
  assert.match(await windowText(page), /^25\.10\.2016 00:00:00 — /);
  step(`panels ${panels.map((p) => p.title).join(', ')}`);
  await checkAxisTexts(page);
  step('axes and legend in Russian, 24-hour');

  // The grid: codes as their texts, the time as the station's.
  const grid = await page.$$eval('#grid tbody tr', (rows) => rows.map((r) =>
    [...r.children].map((c) => c.textContent)));
  assert.equal(grid.length, 100);
  assert.equal(grid[0][0], '25.10.2016 00:00:00');
  assert.ok(grid.every((r) => r[3].startsWith('КСУ: ')), 'status bits as texts');
  assert.equal((await page.$$eval('#grid thead th', (ths) => ths.map((t) => t.textContent)))[1], 'Событие');

  // A click on a grid row selects exactly that record, even where the chart of the whole
  // history holds only each pixel's minimum and maximum: the legend shows its time and values.
  assert.match(await windowText(page), /минимумы и максимумы/);
  for (const n of [1, 2, 3, 57]) {
    const row = (await page.$$('#grid tbody tr'))[n];
    const [time, current] = await row.evaluate((r) => [r.children[0].textContent, r.children[6].textContent]);
    await row.click();
    await page.waitForFunction((t) => document.querySelector(
      '.panel .u-legend .u-series:first-child .u-value').textContent === t, { timeout: 15000 }, time);
    assert.equal(await row.evaluate((r) => r.classList.contains('current')), true);
    const legend = await page.$$eval('.panel:first-child .u-legend .u-series', (ss) =>
      ss.map((x) => [x.querySelector('.u-label').textContent, x.querySelector('.u-value').textContent]));
    const columns = await page.$$eval('#grid thead th', (ths) => ths.map((t) => t.textContent));
    assert.equal(columns[6], 'Ток двигателя, А');
    assert.deepEqual(legend.find((l) => l[0] === 'Ток двигателя, А'), ['Ток двигателя, А', `${current} А`],
      `grid row ${n} shows its own values`);
  }
  await page.evaluate(() => window.scrollTo(0, 0));

  // Markers on the whole history and the event list beside the charts.
  const whole = await checkMarkerX(page);
  const grouped = await checkClusters(page);
  assert.ok(grouped.length > 0, 'the whole history groups close markers');
  // However dense: markers a pixel apart over the whole chart make marks of at most 6 px
  // each, not one mark in the middle.
  const redrawn = (markers) => page.evaluate(async (dense) => {
    const s = window.histview.state;
    const u = s.panels[0].plot;
    s.keptMarkers = s.keptMarkers || s.markers;
    s.markers = dense ? [...Array(Math.floor(u.over.clientWidth)).keys()].map((x) =>
      ({ ...s.keptMarkers[0], t: u.posToVal(x + 0.5, 'x') })) : s.keptMarkers;
    u.redraw(false);
    await new Promise(requestAnimationFrame);
  }, markers);
  await redrawn(true);
  const dense = await checkClusters(page);
  assert.ok(dense.length >= 20, `markers a pixel apart make ${dense.length} marks`);
  await redrawn(false);
  const events = await page.$$eval('#events tbody tr', (rows) => rows.map((r) =>
    [...r.children].map((c) => c.textContent)));
  assert.ok(events.length > 0);
  assert.match(events[0][0], /^\d\d\.\d\d\.\d{4} \d\d:\d\d:\d\d$/);
  assert.ok(['Событие', 'Защита', 'Событие, защита'].includes(events[0][1]), events[0][1]);
  assert.ok(events.every((e) => e[2].length > 0), 'each event has its text');
  step(`${whole.length} markers and ${grouped.length} groups on the whole history (${dense.length} when a pixel apart), ${events.length} events listed`);

  // A click on an event line moves the window to it; its marker still sits on the chart's x,
  // and the legend under the marker shows the event's own time.
  const eventLine = (await page.$$('#events tbody tr'))[Math.floor(events.length / 2)];
  const eventTime = await eventLine.evaluate((r) => Number(r.dataset.t));
  await eventLine.click();
  await page.waitForFunction((t) => {
    const w = window.histview.state.window;
    return w.to - w.from < 86400 && w.from <= t && t <= w.to &&
      document.querySelector('#events tbody tr.current');
  }, { timeout: 10000 }, eventTime);
  await loaded(page);
  const near = await checkMarkerX(page);
  const mark = near.find((f) => f.t === eventTime) || near[0];
  const over = await (await page.$('.panel .u-over')).boundingBox();
  await page.mouse.move(mark.mark, over.y + over.height / 2);
  const expect = await page.evaluate((t) => {
    const d = new Date(t * 1000);
    const p = (n) => String(n).padStart(2, '0');
    return `${p(d.getUTCDate())}.${p(d.getUTCMonth() + 1)}.${d.getUTCFullYear()} ` +
      `${p(d.getUTCHours())}:${p(d.getUTCMinutes())}:${p(d.getUTCSeconds())}`;
  }, mark.t);
  assert.equal(await legendTime(page), expect, 'the legend under a marker shows its time');
  step('event list moves the window; a marker matches the chart within 1 px');

  // A click on a grid row selects exactly that record: the legend shows its time.
  await page.$eval('#from', (e) => { e.value = '25.10.2016 06:00'; });
  await page.$eval('#to', (e) => { e.value = '25.10.2016 07:00'; });
  await page.click('#window-form button[type=submit]');
  await page.waitForFunction(() => document.querySelector('#window-text').textContent
    .startsWith('25.10.2016 06:00:00 — 25.10.2016 07:00:00'), { timeout: 10000 });
  await loaded(page);
  for (const n of [0, 4, 17]) {
    const row = (await page.$$('#grid tbody tr'))[n];
    const time = await row.evaluate((r) => r.children[0].textContent);
    await row.click();
    assert.equal(await row.evaluate((r) => r.classList.contains('current')), true);
    assert.equal(await legendTime(page), time, `grid row ${n} selects its own record`);
  }
  step('grid rows select their own records');

  // Counts take the noun's Russian form, by the rule of the programs' own texts.
  assert.deepEqual(await page.evaluate(() => [0, 1, 2, 4, 5, 11, 12, 14, 21, 22, 25, 101, 111, 184]
    .map(recordsText)), ['0 записей', '1 запись', '2 записи', '4 записи', '5 записей',
    '11 записей', '12 записей', '14 записей', '21 запись', '22 записи', '25 записей',
    '101 запись', '111 записей', '184 записи']);
  const shown = (await windowText(page)).match(/ — 25\.10\.2016 07:00:00: (\d+) (\S+)/);
  assert.ok(shown, 'the window text counts its records');
  assert.equal(`${shown[1]} ${shown[2]}`, await page.evaluate((k) => recordsText(k), Number(shown[1])));
  step('counts of records in Russian');

  // Moving through time: the wheel zooms around the pointer, a drag pans, Shift with a drag
  // zooms into the selection, Back returns, arrows pan, +/− zoom.
  const span = () => page.evaluate(() => window.histview.state.window.to - window.histview.state.window.from);
  const win = () => page.evaluate(() => ({ ...window.histview.state.window }));
  await page.click('#whole');
  await page.waitForFunction(() => document.querySelector('#window-text').textContent
    .startsWith('25.10.2016 00:00:00'), { timeout: 10000 });
  await loaded(page);
  await page.evaluate(() => window.scrollTo(0, 0));
  const box = await (await page.$('.panel .u-over')).boundingBox();
  const wholeWindow = await win();
  const requestsBefore = seriesRequests.length;
  await page.mouse.move(box.x + box.width * 0.3, box.y + box.height / 2);
  await page.keyboard.down('Shift');
  await page.mouse.down();
  await page.mouse.move(box.x + box.width * 0.4, box.y + box.height / 2, { steps: 5 });
  await page.mouse.up();
  await page.keyboard.up('Shift');
  await page.waitForFunction((s) => window.histview.state.window.to - window.histview.state.window.from < s / 5,
    { timeout: 10000 }, wholeWindow.to - wholeWindow.from);
  await loaded(page);
  assert.ok(seriesRequests.length > requestsBefore, 'the zoom asked the server');
  const zoomed = await win();
  // Both charts follow the same window.
  const scales = await page.evaluate(() => window.histview.state.panels.map((p) =>
    [p.plot.scales.x.min, p.plot.scales.x.max]));
  assert.ok(scales.every(([a, b]) => a === zoomed.from && b === zoomed.to), JSON.stringify(scales));

  await page.mouse.move(box.x + box.width * 0.25, box.y + box.height / 2);
  const tAtPointer = await page.evaluate((x) => window.histview.state.panels[0].plot.posToVal(x, 'x'),
    box.width * 0.25);
  await page.mouse.wheel({ deltaY: -300 });
  await page.waitForFunction((s) => window.histview.state.window.to - window.histview.state.window.from < s,
    { timeout: 15000 }, zoomed.to - zoomed.from);
  const wheeled = await win();
  // The time under the pointer stays under the pointer.
  const share = (tAtPointer - wheeled.from) / (wheeled.to - wheeled.from);
  assert.ok(Math.abs(share - 0.25) < 0.02, `pointer at ${share} of the window`);

  await new Promise((r) => setTimeout(r, 400));
  const beforePan = await win();
  await page.mouse.move(box.x + box.width * 0.6, box.y + box.height / 2);
  await page.mouse.down();
  await page.mouse.move(box.x + box.width * 0.4, box.y + box.height / 2, { steps: 5 });
  await page.mouse.up();
  await new Promise((r) => setTimeout(r, 400));
  const panned = await win();
  assert.ok(panned.from > beforePan.from, 'a drag to the left moves to later times');
  assert.equal(panned.to - panned.from, beforePan.to - beforePan.from, 'a pan keeps the width');
  await loaded(page);
  await checkMarkerX(page).catch(() => {});   // there may be no marker in a narrow window

  await page.keyboard.press('ArrowLeft');
  await page.waitForFunction((f) => window.histview.state.window.from < f, { timeout: 15000 }, panned.from);
  const s0 = await span();
  await page.keyboard.press('-');
  await page.waitForFunction((s) => window.histview.state.window.to - window.histview.state.window.from > s,
    { timeout: 15000 }, s0);
  await page.keyboard.press('+');
  await page.waitForFunction((s) => window.histview.state.window.to - window.histview.state.window.from === s,
    { timeout: 15000 }, s0);
  await new Promise((r) => setTimeout(r, 300));

  // Back (the page's button and the browser's) returns to the previous windows.
  const current = await win();
  await page.click('#back');
  await page.waitForFunction((s) => window.histview.state.window.to - window.histview.state.window.from !== s,
    { timeout: 15000 }, current.to - current.from);
  await page.goBack();
  await page.goBack();
  await page.waitForFunction((f) => window.histview.state.window.from === f, { timeout: 15000 }, panned.from);
  step('wheel, drag, selection, keys and Back move every chart together');

  // The address keeps the view: a reload shows the same window and panels.
  const kept = await win();
  await page.evaluate(() => { window.canvasTexts = []; });
  await page.reload();
  await loaded(page);
  await page.evaluate(() => window.scrollTo(0, 0));
  assert.deepEqual(await win(), kept, 'the window survives a reload');
  assert.deepEqual(await page.$$eval('.panel h3 span', (hs) => hs.map((h) => h.textContent)), ['Токи', 'Температуры']);

  // Double-click returns to the whole history.
  await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2, { clickCount: 2 });
  await page.waitForFunction(() => document.querySelector('#window-text').textContent
    .startsWith('25.10.2016 00:00:00'), { timeout: 10000 });

  // The time-window field takes the forms of -dt/-enddt; a wrong one gives a message.
  await page.$eval('#from', (e) => { e.value = '2016.10.26_00-00-00'; });
  await page.$eval('#to', (e) => { e.value = '26.10.2016 06:00'; });
  await page.click('#window-form button[type=submit]');
  await page.waitForFunction(() => document.querySelector('#window-text').textContent
    .startsWith('26.10.2016 00:00:00 — 26.10.2016 06:00:00'), { timeout: 10000 });
  await page.$eval('#from', (e) => { e.value = 'вчера'; });
  await page.click('#window-form button[type=submit]');
  await page.waitForFunction(() => !document.querySelector('#message').hidden &&
    document.querySelector('#message').textContent.includes('вчера'), { timeout: 10000 });
  // The refusal of the wrong text is the browser's one console line about the 400; the
  // page adds nothing of its own.
  assert.deepEqual(page.errors, ['Failed to load resource: the server responded with a status of 400 (Bad Request)']);
  page.errors.length = 0;
  step('time-window field');

  // The CSV of the visible window: the charted parameters, as Russian spreadsheets read it.
  await page.click('#csv');
  const csv = await page.$eval('#downloads a[href*="/api/csv"]', async (a) => {
    const r = await fetch(a.href);
    return { type: r.headers.get('content-type'), bytes: [...new Uint8Array(await r.clone().arrayBuffer()).slice(0, 3)],
             text: await r.text() };
  });
  assert.equal(csv.type, 'text/csv; charset=utf-8');
  assert.deepEqual(csv.bytes, [0xef, 0xbb, 0xbf], 'UTF-8 with a byte-order mark');
  const csvLines = csv.text.replace(/^\uFEFF/, '').split('\r\n');
  assert.match(csvLines[0], /^Время;Ток двигателя, А;/);
  assert.match(csvLines[1], /^26\.10\.2016 00:00:00;\d+(,\d+)?;/);
  assert.equal(csvLines.length, 1 + 361 + 1, 'six hours of records and the header');
  step('CSV of the window');

  // The picker: typing narrows the list; a pick adds a panel, which the address keeps.
  await page.click('#pick');
  await page.type('#picker-search', 'фазы b');
  const picks = await page.$$eval('#picker-list .pick', (ps) => ps.map((p) => p.textContent));
  assert.deepEqual(picks, ['Ток фазы BА']);
  await page.select('#picker-target', 'new');
  await page.click('#picker-list .pick');
  await page.waitForFunction(() => document.querySelectorAll('.panel').length === 3, { timeout: 10000 });
  await loaded(page);
  await page.reload();
  await loaded(page);
  assert.deepEqual(await page.$$eval('.panel h3 span', (hs) => hs.map((h) => h.textContent)),
    ['Токи', 'Температуры', 'Ток фазы B, А']);
  step('picker adds a panel; the address keeps it');

  // The error history: its box shows since the archive holds one; ticked, every panel asks
  // for the merged rows of its parameters and shows them as series of their own.
  assert.equal(await page.$eval('#erhist-toggle', (e) => e.hidden), false);
  await page.click('#whole');
  await loaded(page);
  const withErrors = page.waitForResponse((r) => r.url().includes('/api/series') &&
    new URL(r.url()).searchParams.get('keys').split(',').includes('e2'), { timeout: 10000 });
  await page.click('#erhist');
  const errorSeries = await (await withErrors).json();
  assert.equal(errorSeries.errorHistory.rows, 60);
  assert.equal(errorSeries.errorHistory.x.length, 60);
  assert.ok(errorSeries.errorHistory.series.e2.some((v) => typeof v === 'number'));
  await page.waitForFunction(() => [...document.querySelectorAll('.panel .u-legend .u-label')]
    .some((l) => l.textContent === 'Ток двигателя, А (журнал ошибок)'), { timeout: 10000 });
  step('error history');

  // A bookmark shows just its items.
  const bookmark = await page.$$('#bookmarks button');
  assert.ok(bookmark.length >= 2);
  await bookmark[1].click();
  await page.waitForFunction(() => document.querySelectorAll('.panel').length === 1 &&
    document.querySelector('.panel h3 span').textContent === 'Двигатель', { timeout: 10000 });
  step('bookmark');

  assert.ok(await page.$$eval('#settings tbody tr', (rows) => rows.length) > 0, 'setting changes');
  assert.deepEqual(page.errors, []);

  // The page's close button ends the viewer cleanly, and the page says so.
  await page.click('#close');
  const code = await Promise.race([gen.exited, new Promise((r) => setTimeout(() => r('timeout'), 10000))]);
  assert.equal(code, 0, 'histview ends with 0 after "close"');
  await page.waitForFunction(() => document.querySelector('#banner').textContent.includes('Просмотр завершён'),
    { timeout: 15000 });
  assert.deepEqual(ownErrors(page.errors), []);
  step('closed');

  // ---------------------------------------------------------------- the bundled samples
  for (const [name, dark] of [['sample.his', false], ['sample.his', true], ['sample.htr', false],
    ['sample.htr', true]]) {
    const v = await startViewer(join(examples, name));
    const p = await openPage(browser, v.url, { dark });
    await loaded(p);
    const drawn = await p.$$eval('.panel', (ps) => ps.map((e) => ({
      canvas: !!e.querySelector('canvas'),
      series: e.querySelectorAll('.u-legend .u-series').length - 1,
    })));
    assert.ok(drawn.some((d) => d.canvas && d.series > 0), `${name} draws a chart: ${JSON.stringify(drawn)}`);
    await checkAxisTexts(p);
    if (name === 'sample.htr') await checkMarkerX(p);
    await new Promise((r) => setTimeout(r, 300));
    await p.screenshot({ path: join(shots, `${name.replace('.', '-')}${dark ? '-dark' : ''}.png`), fullPage: false });
    assert.deepEqual(p.errors, [], name);
    await checkBannerWhenEnded(p, v.viewer, v.exited);
    assert.deepEqual(ownErrors(p.errors), [], name);
    await p.close();
    step(`${name}${dark ? ' (dark)' : ''}: ${drawn.length} panels drawn, banner once ended`);
  }

  // ---------------------------------------------------------------- a damaged error history
  // The archive's error history one record short: the converter's damaged-history warning is
  // on the page, and what could be read is drawn.
  {
    const folder = join(work, 'damaged');
    execFileSync(join(build, 'histgen'), ['-out', folder, '-name', 'D', '-records', '500',
      '-params', '12', '-erhist', '40'], { stdio: 'ignore' });
    truncateSync(join(folder, 'D.erhist'), statSync(join(folder, 'D.erhist')).size - 3);
    rmSync(join(folder, 'D.htr'));
    const sevenZip = ['7zz', '7z'].find((p) => { try { execFileSync('which', [p]); return true; } catch { return false; } });
    execFileSync(sevenZip, ['a', '-t7z', 'inner.7z', 'D.xml', 'D.parhist', 'D.sethist', 'D.erhist'],
      { cwd: folder, stdio: 'ignore' });
    renameSync(join(folder, 'inner.7z'), join(folder, 'D'));
    execFileSync(sevenZip, ['a', '-t7z', 'D.htr', 'D'], { cwd: folder, stdio: 'ignore' });
    const v = await startViewer(join(folder, 'D.htr'));
    const p = await openPage(browser, v.url);
    await loaded(p);
    const message = await p.$eval('#message', (e) => (e.hidden ? '' : e.textContent));
    assert.match(message, /^Вероятней всего повреждены файлы журнала истории\. Необходимо обновить прошивку КСУ\./);
    assert.ok(await p.$$eval('.panel canvas', (cs) => cs.length) > 0, 'what was read is drawn');
    assert.deepEqual(p.errors, [], 'damaged history');
    await p.close();
    v.viewer.kill('SIGTERM');
    await v.exited;
    step('a damaged error history shows the warning');
  }

  // ---------------------------------------------------------------- a history without records
  const empty = join(work, 'empty.his');
  copyFileSync(join(examples, 'sample.his'), empty);
  execFileSync('sqlite3', [empty, 'DELETE FROM params;']);
  {
    const v = await startViewer(empty);
    const p = await openPage(browser, v.url);
    await p.waitForSelector('body[data-loaded="empty"]', { timeout: 20000 });
    assert.equal(await p.$eval('#banner', (e) => e.hidden), false);
    assert.equal(await p.$eval('#banner', (e) => e.textContent), 'В истории нет записей');
    await new Promise((r) => setTimeout(r, 500));
    assert.deepEqual(p.errors, [], 'empty history');
    await p.close();
    v.viewer.kill('SIGTERM');
    await v.exited;
    step('a history without records says so');
  }
} catch (e) {
  failed = true;
  console.error(e);
} finally {
  await browser.close();
  rmSync(profile, { recursive: true, force: true });
  for (const v of viewers) if (v.exitCode === null) v.kill('SIGTERM');
}
if (failed) process.exit(1);
console.log('browser test passed');
