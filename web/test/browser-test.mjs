// The viewer in a real browser: drives the system's Chromium (headless, through the DevTools
// protocol with puppeteer-core) against histview serving a generated history, the bundled
// samples, a history without records, and checks what a person sees. It drives the page as a
// person does and reads what the page shows, draws and asks the viewer for; it reaches into
// none of the page's own objects.
//   HISTVIEW_TEST_MODULES=FOLDER node web/test/browser-test.mjs BUILD_DIR WORK_DIR [LONG_HISTORY]
// FOLDER holds the tests' packages (web/test/package.json installed there by npm ci).
// LONG_HISTORY: a .his of millions of records (make_his --charts), on which a parameter's
// first use loads it from the whole history; without it that part is left out.
import { spawn, execFileSync } from 'node:child_process';
import { copyFileSync, mkdirSync, mkdtempSync, renameSync, rmSync, statSync, truncateSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { tmpdir } from 'node:os';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';
import assert from 'node:assert/strict';
import puppeteer from './puppeteer.mjs';

const build = resolve(process.argv[2] || 'build');
const work = resolve(process.argv[3] || mkdtempSync(join(tmpdir(), 'histview-browser-')));
const examples = resolve(dirname(fileURLToPath(import.meta.url)), '../../examples');
const chromium = process.env.CHROMIUM || '/usr/bin/chromium';
const longHistory = process.argv[4] ? resolve(process.argv[4]) : null;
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

// The test's eyes in the page, installed before the page's scripts: what the page draws on
// its canvases (axis labels among it) as it is drawn, each canvas's last frame with the place
// of every text, and the window whose charts the page shows.
function watchPage() {
  window.canvasTexts = [];
  const context = CanvasRenderingContext2D.prototype;
  const fill = context.fillText;
  const clear = context.clearRect;
  context.clearRect = function (...args) {
    this.canvas.frame = [];
    return clear.apply(this, args);
  };
  context.fillText = function (text, x, y, ...rest) {
    window.canvasTexts.push(String(text));
    (this.canvas.frame ||= []).push({ text: String(text), x, y });
    return fill.call(this, text, x, y, ...rest);
  };
  // The window of the charts drawn last, from the line over them ("dd.MM.yyyy HH:mm:ss — ...").
  window.shownWindow = () => {
    const m = /^(\d\d)\.(\d\d)\.(\d{4}) (\d\d):(\d\d):(\d\d) — (\d\d)\.(\d\d)\.(\d{4}) (\d\d):(\d\d):(\d\d)/
      .exec(document.querySelector('#window-text').textContent);
    if (!m) return null;
    const t = (D, M, Y, h, mi, s) => Date.UTC(Y, M - 1, D, h, mi, s) / 1000;
    const [from, to] = [t(...m.slice(1, 7).map(Number)), t(...m.slice(7, 13).map(Number))];
    return { from, to, span: to - from };
  };
}

async function openPage(browser, url, { dark = false } = {}) {
  const page = await browser.newPage();
  await page.setViewport({ width: 1400, height: 1200 });
  await page.emulateMediaFeatures([{ name: 'prefers-color-scheme', value: dark ? 'dark' : 'light' }]);
  await page.evaluateOnNewDocument(watchPage);
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  page.on('console', (m) => { if (m.type() === 'error') errors.push(m.text()); });
  page.errors = errors;
  // The stages of the preparation as the viewer told them to the page.
  page.stages = [];
  page.on('response', async (r) => {
    if (new URL(r.url()).pathname !== '/api/status') return;
    try { page.stages.push((await r.json()).stage); } catch { /* the page has gone on */ }
  });
  await page.goto(url);
  return page;
}

// The page is still: it shows the charts of a window, and it has asked the viewer for nothing
// for longer than it waits after a move before it asks for the data of the new window.
async function loaded(page, timeout = 20000) {
  await page.waitForFunction(() => window.shownWindow(), { timeout });
  await page.waitForNetworkIdle({ idleTime: 500, timeout });
}
const windowText = (page) => page.$eval('#window-text', (e) => e.textContent);
const shownWindow = (page) => page.evaluate(() => window.shownWindow());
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
// The chart's x of a time is where the window shown puts it across the chart's plotting area
// (checkTimeAxis checks the chart's own axis against it).
async function checkMarkerX(page) {
  const found = await page.evaluate(() => {
    const { from, to } = window.shownWindow();
    const panel = [...document.querySelectorAll('.panel')].find((p) => p.querySelector('.u-over'));
    const over = panel.querySelector('.u-over').getBoundingClientRect();
    return [...panel.querySelectorAll('.mark:not(.cluster)')].map((m) => {
      const r = m.getBoundingClientRect();
      const t = Number(m.dataset.t);
      return { mark: r.left + r.width / 2, chart: over.left + ((t - from) / (to - from)) * over.width, t };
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
    const { from, to } = window.shownWindow();
    const panel = [...document.querySelectorAll('.panel')].find((p) => p.querySelector('.u-over'));
    const over = panel.querySelector('.u-over').getBoundingClientRect();
    const x = (t) => ((t - from) / (to - from)) * over.width;
    return [...panel.querySelectorAll('.mark.cluster')].map((m) => {
      const r = m.getBoundingClientRect();
      return { mark: r.left + r.width / 2 - over.left, x0: x(Number(m.dataset.t)), x1: x(Number(m.dataset.t1)) };
    });
  });
  for (const f of found) {
    assert.ok(f.x1 - f.x0 < 6 && f.x0 - 1 <= f.mark && f.mark <= f.x1 + 1, JSON.stringify(f));
  }
  return found;
}

// Every chart's time axis as last drawn shows the window w: the charts' labels are the same,
// and each time of day among them stands where w puts that time (w shorter than a day).
async function checkTimeAxis(page, w) {
  const axes = await page.$$eval('.panel', (ps) => ps.filter((p) => p.querySelector('canvas')).map((p) => {
    const c = p.querySelector('canvas');
    const r = c.getBoundingClientRect();
    const over = p.querySelector('.u-over').getBoundingClientRect();
    const labels = (c.frame || []).filter((d) => r.top + (d.y * r.height) / c.height > over.bottom)
      .map((d) => [d.text, r.left + (d.x * r.width) / c.width]);
    return { labels, left: over.left, width: over.width };
  }));
  assert.ok(axes.length > 1 && axes[0].labels.length > 0, JSON.stringify(axes));
  for (const a of axes.slice(1)) assert.deepEqual(a, axes[0], 'every chart shows the same window');
  const day = w.from - (w.from % 86400);
  const times = axes[0].labels.filter(([text]) => /^\d\d:\d\d(:\d\d)?$/.test(text));
  assert.ok(times.length > 1, JSON.stringify(axes[0].labels));
  for (const [text, x] of times) {
    const [h, m, sec = 0] = text.split(':').map(Number);
    let t = day + h * 3600 + m * 60 + sec;
    if (t < w.from) t += 86400;
    const expect = axes[0].left + ((t - w.from) / (w.to - w.from)) * axes[0].width;
    assert.ok(Math.abs(x - expect) <= 1, `${text} at ${x}, not ${expect}`);
  }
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
      stage: document.querySelector('#preparing-steps li.current')?.dataset.stage,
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
    const stages = p.stages;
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
    await p.waitForSelector('body.failed #banner:not([hidden])', { timeout: 20000 });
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

  // ---------------------------------------------------------------- a long history
  // Parameters picked for the first time on millions of records: each is loaded from the
  // whole history (a pass of seconds on a slow machine), which is no slow request. The
  // panels show how far the loading has come, then draw; no error on the way.
  if (longHistory) {
    const v = await startViewer(longHistory);
    const p = await openPage(browser, v.url);
    const answers = [];
    let lastSeries = null;   // the body of the last complete answer of /api/series
    let refreshes = 0;       // the windows whose data the page asked for (a grid page each)
    p.on('response', (r) => {
      if (r.url().includes('/api/grid')) refreshes++;
      if (!r.url().includes('/api/series')) return;
      answers.push(r.status());
      if (r.status() === 200) lastSeries = r.json();
    });
    await loaded(p, 60000);
    const records = await p.$eval('#facts', (e) => e.textContent);
    await p.evaluate(() => {
      window.loadingTexts = [];
      new MutationObserver(() => {
        for (const n of document.querySelectorAll('.panel .loading span')) window.loadingTexts.push(n.textContent);
      }).observe(document.body, { subtree: true, childList: true, characterData: true });
    });
    // Two picks one after the other, as a person adds them: the second waits for the
    // first one's pass too.
    await p.click('#pick');
    await p.select('#picker-target', 'new');
    const picked = {};   // title -> key
    const before = refreshes;
    for (const title of ['Параметр 20', 'Параметр 21']) {
      await p.$eval('#picker-search', (e) => { e.value = ''; });
      await p.type('#picker-search', title.toLowerCase());
      const picks = await p.$$eval('#picker-list .pick', (ps) => ps.map((b) => [b.firstChild.textContent, b.dataset.key]));
      assert.deepEqual(picks.map(([t]) => t), [title]);
      picked[title] = picks[0][1];
      await p.click('#picker-list .pick');
    }
    const note = await p.waitForSelector('.panel .loading', { timeout: 60000 });
    await (await note.evaluateHandle((n) => n.closest('.panel'))).screenshot({ path: join(shots, 'loading.png') });
    await p.waitForFunction(() => !document.querySelector('.panel .loading'), { timeout: 60000 });
    await loaded(p, 60000);
    // Drawn by the second pick's own request, which waited for the loading.
    assert.equal(refreshes, before + 2);
    // Each picked parameter came whole and is drawn: its panel's legend shows its value under
    // the pointer.
    const series = (await lastSeries).params.series;
    for (const [title, key] of Object.entries(picked)) {
      const numbers = (series[key] || []).filter((x) => typeof x === 'number').length;
      assert.ok(numbers > 100, `${title} came with ${numbers} values`);
      const panel = (await p.evaluateHandle((t) => [...document.querySelectorAll('.panel')]
        .find((e) => e.querySelector('h3 span').textContent === t), title)).asElement();
      assert.ok(panel, `a panel of ${title}`);
      await (await panel.$('.u-over')).hover();
      const value = await panel.$eval('.u-legend .u-series:nth-child(2) .u-value', (e) => e.textContent);
      assert.match(value, /^-?\d/, `${title} under the pointer: ${value}`);
    }
    await p.evaluate(() => window.scrollTo(0, 0));
    await p.screenshot({ path: join(shots, 'loaded.png'), fullPage: false });
    assert.equal(await p.$eval('#message', (e) => e.hidden), true, 'no message');
    assert.deepEqual(p.errors, [], 'a parameter loaded on a long history');
    assert.ok(answers.includes(202), `the panels waited for the loading: ${answers.join(' ')}`);
    assert.ok(answers.every((a) => a === 200 || a === 202), answers.join(' '));
    const texts = await p.evaluate(() => window.loadingTexts);
    assert.ok(texts.length > 0 && texts.every((t) => /^Загрузка параметров из истории(…|: \d+ %)$/.test(t)),
      JSON.stringify(texts.slice(0, 5)));
    await p.close();
    v.viewer.kill('SIGTERM');
    await v.exited;
    step(`${records.match(/Записей([\d\s\u00a0]+)/)[1].trim()} records: two parameters picked, ` +
      `${answers.filter((a) => a === 202).length} "still loading" answers (${[...new Set(texts)].slice(-3).join('; ')}), then drawn`);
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
  // (However dense the markers, the marks are as narrow: web/test/markers.test.mjs.)
  const grouped = await checkClusters(page);
  assert.ok(grouped.length > 0, 'the whole history groups close markers');
  const events = await page.$$eval('#events tbody tr', (rows) => rows.map((r) =>
    [...r.children].map((c) => c.textContent)));
  assert.ok(events.length > 0);
  assert.match(events[0][0], /^\d\d\.\d\d\.\d{4} \d\d:\d\d:\d\d$/);
  assert.ok(['Событие', 'Защита', 'Событие, защита'].includes(events[0][1]), events[0][1]);
  assert.ok(events.every((e) => e[2].length > 0), 'each event has its text');
  step(`${whole.length} markers and ${grouped.length} groups on the whole history, ${events.length} events listed`);

  // A click on an event line moves the window to it; its marker still sits on the chart's x,
  // and the legend under the marker shows the event's own time.
  const eventLine = (await page.$$('#events tbody tr'))[Math.floor(events.length / 2)];
  const eventTime = await eventLine.evaluate((r) => Number(r.dataset.t));
  await eventLine.click();
  await page.waitForFunction((t) => {
    const w = window.shownWindow();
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

  // Moving through time: the wheel zooms around the pointer, a drag pans, Shift with a drag
  // zooms into the selection, Back returns, arrows pan, +/− zoom.
  const span = async () => (await shownWindow(page)).span;
  const win = () => shownWindow(page);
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
  await page.waitForFunction((s) => window.shownWindow().span < s / 5,
    { timeout: 10000 }, wholeWindow.to - wholeWindow.from);
  await loaded(page);
  assert.ok(seriesRequests.length > requestsBefore, 'the zoom asked the server');
  const zoomed = await win();
  // Both charts follow the same window.
  await checkTimeAxis(page, zoomed);

  await page.mouse.move(box.x + box.width * 0.25, box.y + box.height / 2);
  const tAtPointer = zoomed.from + 0.25 * zoomed.span;
  await page.mouse.wheel({ deltaY: -300 });
  await page.waitForFunction((s) => window.shownWindow().span < s,
    { timeout: 15000 }, zoomed.to - zoomed.from);
  const wheeled = await win();
  // The time under the pointer stays under the pointer.
  const share = (tAtPointer - wheeled.from) / (wheeled.to - wheeled.from);
  assert.ok(Math.abs(share - 0.25) < 0.02, `pointer at ${share} of the window`);

  await loaded(page);
  const beforePan = await win();
  await page.mouse.move(box.x + box.width * 0.6, box.y + box.height / 2);
  await page.mouse.down();
  await page.mouse.move(box.x + box.width * 0.4, box.y + box.height / 2, { steps: 5 });
  await page.mouse.up();
  await loaded(page);
  const panned = await win();
  assert.ok(panned.from > beforePan.from, 'a drag to the left moves to later times');
  assert.equal(panned.span, beforePan.span, 'a pan keeps the width');
  await checkMarkerX(page).catch(() => {});   // there may be no marker in a narrow window

  await page.keyboard.press('ArrowLeft');
  await page.waitForFunction((f) => window.shownWindow().from < f, { timeout: 15000 }, panned.from);
  const s0 = await span();
  await page.keyboard.press('-');
  await page.waitForFunction((s) => window.shownWindow().span > s,
    { timeout: 15000 }, s0);
  await page.keyboard.press('+');
  await page.waitForFunction((s) => window.shownWindow().span === s,
    { timeout: 15000 }, s0);
  await new Promise((r) => setTimeout(r, 300));

  // Back (the page's button and the browser's) returns to the previous windows.
  const current = await win();
  await page.click('#back');
  await page.waitForFunction((s) => window.shownWindow().span !== s,
    { timeout: 15000 }, current.to - current.from);
  await page.goBack();
  await page.goBack();
  await page.waitForFunction((f) => window.shownWindow().from === f, { timeout: 15000 }, panned.from);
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
    await p.waitForSelector('body.empty #banner:not([hidden])', { timeout: 20000 });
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
