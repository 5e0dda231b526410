// The viewer in a real browser: drives the system's Chromium (headless, through the DevTools
// protocol with puppeteer-core) against histview serving a generated history.
//   node web/test/browser-test.mjs BUILD_DIR WORK_DIR
import { spawn, execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { tmpdir } from 'node:os';
import { createInterface } from 'node:readline';
import assert from 'node:assert/strict';
import puppeteer from 'puppeteer-core';

const build = resolve(process.argv[2] || 'build');
const work = resolve(process.argv[3] || mkdtempSync(join(tmpdir(), 'histview-browser-')));
const chromium = process.env.CHROMIUM || '/usr/bin/chromium';

function step(text) { console.log(`-- ${text}`); }

// A history archive with charts, bookmarks, transcripts, events, protections and an error
// history of 60 changes.
execFileSync(join(build, 'histgen'), ['-out', work, '-name', 'browser', '-records', '6000',
  '-params', '30', '-seed', '5', '-erhist', '60', '-htr-only'], { stdio: 'inherit' });

const viewer = spawn(join(build, 'histview'), ['--no-browser', join(work, 'browser.htr')],
  { stdio: ['ignore', 'pipe', 'inherit'] });
const exited = new Promise((res) => viewer.on('exit', (code) => res(code)));
// Whatever happens to this test, the viewer does not outlive it.
process.on('exit', () => { if (viewer.exitCode === null) viewer.kill('SIGTERM'); });
const url = await new Promise((res, rej) => {
  const lines = createInterface({ input: viewer.stdout });
  lines.once('line', res);
  viewer.once('exit', (code) => rej(new Error(`histview ended with ${code} before its address`)));
});
assert.match(url, /^http:\/\/127\.0\.0\.1:\d+\/\?token=[0-9a-f]{32}$/);
step(`histview at ${url.replace(/token=.*/, 'token=…')}`);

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
  const page = await browser.newPage();
  await page.setViewport({ width: 1400, height: 1200 });
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  const seriesRequests = [];
  page.on('request', (r) => { if (r.url().includes('/api/series')) seriesRequests.push(r.url()); });

  // Without the token the page is refused.
  const refused = await page.goto(url.replace(/\?token=.*/, ''));
  assert.equal(refused.status(), 403);

  await page.goto(url);
  await page.waitForSelector('body[data-loaded]', { timeout: 20000 });
  step('page loaded');

  // The panels of chart_list, each with its series titled from the dictionary.
  const panels = await page.$$eval('.panel', (ps) => ps.map((p) => ({
    title: p.querySelector('h3').textContent,
    series: [...p.querySelectorAll('.u-legend .u-series .u-label')].map((l) => l.textContent),
  })));
  assert.deepEqual(panels.map((p) => p.title), ['Токи', 'Температуры']);
  assert.ok(panels[0].series.includes('Ток двигателя, А'), JSON.stringify(panels[0].series));
  assert.ok(panels[1].series.some((s) => s.startsWith('Температура')), JSON.stringify(panels[1].series));
  const canvases = await page.$$eval('.panel canvas', (cs) => cs.length);
  assert.equal(canvases, 2);
  const header = await page.$eval('#facts', (e) => e.textContent);
  assert.match(header, /Записей6000/);
  step(`panels ${panels.map((p) => p.title).join(', ')}`);

  // The grid: codes as their texts.
  const grid = await page.$$eval('#grid tbody tr', (rows) => rows.map((r) =>
    [...r.children].map((c) => c.textContent)));
  assert.equal(grid.length, 100);
  assert.ok(grid.every((r) => r[3].startsWith('КСУ: ')), 'status bits as texts');
  const headers = await page.$$eval('#grid thead th', (ths) => ths.map((t) => t.textContent));
  assert.equal(headers[1], 'Событие');
  step('grid shows transcribed texts');

  // A drag on the first chart zooms all panels: a new series request for a smaller window.
  const before = await page.$eval('#window-text', (e) => e.textContent);
  const requestsBefore = seriesRequests.length;
  const over = await page.$('.panel .u-over');
  const box = await over.boundingBox();
  await page.mouse.move(box.x + box.width * 0.3, box.y + box.height / 2);
  await page.mouse.down();
  await page.mouse.move(box.x + box.width * 0.4, box.y + box.height / 2, { steps: 5 });
  await page.mouse.up();
  await page.waitForFunction((b) => document.querySelector('#window-text').textContent !== b,
    { timeout: 10000 }, before);
  assert.ok(seriesRequests.length > requestsBefore, 'the zoom asked the server');
  const zoomed = new URL(seriesRequests[seriesRequests.length - 1]);
  const first = new URL(seriesRequests[0]);
  const span = (u) => Number(u.searchParams.get('to')) - Number(u.searchParams.get('from'));
  assert.ok(span(zoomed) < span(first) / 5, `zoomed window ${span(zoomed)} s of ${span(first)} s`);
  const fromField = await page.$eval('#from', (e) => e.value);
  assert.notEqual(fromField, '2016.10.25_00-00-00');
  step(`zoomed to ${await page.$eval('#window-text', (e) => e.textContent)}`);

  // The time-window field takes the forms of -dt/-enddt; a wrong one gives a message.
  await page.$eval('#from', (e) => { e.value = '2016.10.26_00-00-00'; });
  await page.$eval('#to', (e) => { e.value = '26.10.2016 06:00'; });
  await page.click('#window-form button[type=submit]');
  await page.waitForFunction(() => document.querySelector('#window-text').textContent
    .startsWith('2016.10.26 00:00:00 — 2016.10.26 06:00:00'), { timeout: 10000 });
  await page.$eval('#from', (e) => { e.value = 'вчера'; });
  await page.click('#window-form button[type=submit]');
  await page.waitForFunction(() => !document.querySelector('#message').hidden &&
    document.querySelector('#message').textContent.includes('вчера'), { timeout: 10000 });
  step('time-window field');

  // Double-click returns to the whole history.
  await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2, { clickCount: 2 });
  await page.waitForFunction(() => document.querySelector('#window-text').textContent
    .startsWith('2016.10.25 00:00:00'), { timeout: 10000 });

  // The error history: its box shows since the archive holds one; ticked, every panel asks
  // for the merged rows of its parameters and shows them as series of their own.
  assert.equal(await page.$eval('#erhist-toggle', (e) => e.hidden), false);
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
    document.querySelector('.panel h3').textContent === 'Двигатель', { timeout: 10000 });
  step('bookmark');

  // Setting changes with titles.
  const changes = await page.$$eval('#settings tbody tr', (rows) => rows.length);
  assert.ok(changes > 0);

  assert.deepEqual(errors, []);
  await page.screenshot({ path: join(work, 'histview.png') });

  // The page's close button ends the viewer cleanly.
  await page.click('#close');
  const code = await Promise.race([exited, new Promise((r) => setTimeout(() => r('timeout'), 10000))]);
  assert.equal(code, 0, 'histview ends with 0 after "close"');
  step('closed');
} catch (e) {
  failed = true;
  console.error(e);
} finally {
  await browser.close();
  rmSync(profile, { recursive: true, force: true });
  if (viewer.exitCode === null) viewer.kill('SIGTERM');
}
if (failed) process.exit(1);
console.log('browser test passed');
