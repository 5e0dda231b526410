// histbatch's summary.html in a real browser: a batch over a generated fleet of 38 files
// (six wells with gaps and overlaps between their histories, a damaged archive, files that
// fail, an extension in capitals, a file name made to break out of the page's script), then
// the page from disk in headless Chromium, light and dark, in a time zone far from the
// station's: rows, bars, the failed files marked with their cause, sorting and filtering.
//   node web/test/summary-test.mjs BUILD_DIR WORK_DIR          (runs BUILD_DIR/histbatch)
//   node web/test/summary-test.mjs --page DIR                  (checks DIR/summary.html)
// Screenshots go to $HISTBATCH_SCREENSHOTS (default: WORK_DIR).
import { execFileSync, spawnSync } from 'node:child_process';
import { closeSync, copyFileSync, mkdirSync, mkdtempSync, openSync, readFileSync, rmSync, truncateSync,
  writeFileSync, writeSync, statSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { tmpdir } from 'node:os';
import { fileURLToPath, pathToFileURL } from 'node:url';
import assert from 'node:assert/strict';
import puppeteer from './puppeteer.mjs';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
const chromium = process.env.CHROMIUM || '/usr/bin/chromium';
const step = (text) => console.log(`-- ${text}`);

// ---- the fleet and its batch ----
const HOSTILE = 'script>\u2028<!--x';
function makeFleet(build, fleet) {
  const histgen = join(build, 'histgen');
  const gen = (folder, name, seed, start, records, extra = []) => {
    mkdirSync(folder, { recursive: true });
    execFileSync(histgen, ['-out', folder, '-name', name, '-records', String(records), '-params', '12',
      '-settings', '8', '-seed', String(seed), '-start', start, ...extra], { stdio: 'ignore' });
  };
  const day = (d, h = 0) => {
    const t = new Date(Date.UTC(2016, 9, 1) + (d * 24 + h) * 3600e3);
    const p = (n) => String(n).padStart(2, '0');
    return `${t.getUTCFullYear()}.${p(t.getUTCMonth() + 1)}.${p(t.getUTCDate())} ${p(t.getUTCHours())}:00:00`;
  };
  // Six wells (the seed picks a well's numbers), five histories each of two days (2880
  // records a minute apart): one after another, with a gap, or with an overlap.
  const plans = {
    contiguous: [0, 2, 4, 6, 8],
    gap: [0, 2, 7, 9, 11],
    overlap: [0, 2, 3, 5, 7],
  };
  const layout = [['Южное/куст 1', 21, 'contiguous'], ['Южное/куст 1', 22, 'gap'], ['Южное/куст 2', 23, 'overlap'],
    ['Северное', 24, 'gap'], ['Северное', 25, 'contiguous'], ['Северное/старые', 26, 'overlap']];
  for (const [folder, seed, plan] of layout) {
    plans[plan].forEach((d, i) => gen(join(fleet, folder), `скв ${seed} ч${i + 1}`, seed, day(d, 6), 2880, ['-htr-only']));
  }
  // Damaged: record 700 of the parameter history gets a time stamp beyond any date; the
  // history up to the statements before it is exported, and histconv ends with 1.
  const dmg = join(fleet, 'Южное/куст 2');
  gen(dmg, 'повреждён', 23, day(10), 2880);
  const recordBytes = 4 * (12 + 6);
  const fd = openSync(join(dmg, 'повреждён.parhist'), 'r+');
  writeSync(fd, Buffer.from([0xff, 0xff, 0xff, 0xff]), 0, 4, 700 * recordBytes + 4);
  closeSync(fd);
  rmSync(join(dmg, 'повреждён.htr'));
  execFileSync(join(root, 'bench/pack_7zz.sh'), [dmg, 'повреждён', join(dmg, 'повреждён.htr')]);
  for (const ext of ['xml', 'parhist', 'sethist']) rmSync(join(dmg, `повреждён.${ext}`));
  // The file name that tries to end the page's script: the folder "<" and a name starting
  // "script>" make the relative path "</script>...".
  gen(join(fleet, '<'), HOSTILE, 27, day(1), 600, ['-htr-only']);
  // A database, and the failures.
  mkdirSync(join(fleet, 'Базы'), { recursive: true });
  copyFileSync(join(root, 'examples/sample.his'), join(fleet, 'Базы/образец.his'));
  writeFileSync(join(fleet, 'Базы/не база.his'), 'это не база данных\n');
  writeFileSync(join(fleet, 'Северное/пустой.htr'), '');
  copyFileSync(join(fleet, 'Северное/скв 24 ч1.htr'), join(fleet, 'Северное/обрезан.htr'));
  truncateSync(join(fleet, 'Северное/обрезан.htr'), Math.floor(statSync(join(fleet, 'Северное/обрезан.htr')).size / 3));
  copyFileSync(join(root, 'examples/sample.htr'), join(fleet, 'Базы/ЗАГЛАВНЫЕ.HTR'));
  writeFileSync(join(fleet, 'Базы/заметки.txt'), 'не история\n');
}

let pageDir;
let work;
if (process.argv[2] === '--page') {
  pageDir = resolve(process.argv[3]);
  work = pageDir;
} else {
  const build = resolve(process.argv[2] || 'build');
  work = resolve(process.argv[3] || mkdtempSync(join(tmpdir(), 'histbatch-page-')));
  const fleet = join(work, 'fleet');
  pageDir = join(work, 'out');
  rmSync(fleet, { recursive: true, force: true });
  rmSync(pageDir, { recursive: true, force: true });
  makeFleet(build, fleet);
  const batch = spawnSync(join(build, 'histbatch'), ['--out', pageDir, fleet], { encoding: 'utf8' });
  assert.equal(batch.status, 2, `histbatch ends with 2 when files failed:\n${batch.stdout}\n${batch.stderr}`);
  step('batch over the fleet: exit code 2');
}
const shots = process.env.HISTBATCH_SCREENSHOTS || work;
mkdirSync(shots, { recursive: true });
const summary = JSON.parse(readFileSync(join(pageDir, 'summary.json'), 'utf8'));
const rows = summary.rows;
assert.ok(rows.length >= 30, `30 files or more in the summary (${rows.length})`);
const withPeriod = rows.filter((r) => r.firstTime);
const failed = rows.filter((r) => r.outcome === 'failed' || r.outcome === 'timeout');
assert.ok(failed.length > 0, 'the fleet has failed files');

// "yyyy.MM.dd HH:mm:ss" as the page shows it.
const shown = (t) => t.replace(/^(\d{4})\.(\d\d)\.(\d\d) /, '$3.$2.$1 ');

const profile = mkdtempSync(join(tmpdir(), 'histbatch-chromium-'));
const browser = await puppeteer.launch({
  executablePath: chromium,
  headless: true,
  userDataDir: profile,
  args: ['--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', '--window-size=1400,1000'],
});
let ok = false;
try {
  for (const dark of [false, true]) {
    const page = await browser.newPage();
    await page.setViewport({ width: 1400, height: 1000 });
    await page.emulateMediaFeatures([{ name: 'prefers-color-scheme', value: dark ? 'dark' : 'light' }]);
    // Far from any station: the page must not shift the station's times into it.
    await page.emulateTimezone('Pacific/Honolulu');
    const errors = [];
    const requests = [];
    page.on('pageerror', (e) => errors.push(e.message));
    page.on('console', (m) => { if (m.type() === 'error') errors.push(m.text()); });
    page.on('request', (r) => { if (!r.url().startsWith('file:') && !r.url().startsWith('data:')) requests.push(r.url()); });
    await page.goto(pathToFileURL(join(pageDir, 'summary.html')).href);
    await page.waitForSelector('body[data-ready="true"]', { timeout: 10000 });
    await page.screenshot({ path: join(shots, `summary-${dark ? 'dark' : 'light'}.png`), fullPage: false });
    await page.screenshot({ path: join(shots, `summary-${dark ? 'dark' : 'light'}-full.png`), fullPage: true });
    assert.deepEqual(errors, [], 'no error on the page');
    assert.deepEqual(requests, [], 'nothing asked of a network');
    assert.equal(await page.title(), 'Сводка histbatch', 'no file name rewrote the page');
    if (dark) {
      const bg = await page.evaluate(() => getComputedStyle(document.body).backgroundColor);
      assert.equal(bg, 'rgb(21, 25, 30)', 'the dark theme');
      await page.close();
      continue;
    }

    // The table: one row per file, in the summary's order of sources at first.
    const table = await page.$$eval('#files tbody tr', (trs) => trs.map((tr) => [...tr.cells].map((c) => c.textContent)));
    assert.equal(table.length, rows.length, 'one table row per file');
    const sources = table.map((cells) => cells[0]);
    assert.deepEqual(new Set(sources), new Set(rows.map((r) => r.source)));
    const hostile = rows.find((r) => r.source.includes('</script>'));
    if (hostile) assert.ok(sources.includes(hostile.source), 'the hostile name is shown as it is');
    // The station's times as stored, 24-hour, dd.MM.yyyy.
    for (const r of withPeriod) {
      const cells = table.find((c) => c[0] === r.source);
      assert.equal(cells[6], shown(r.firstTime), `first time of ${r.source}`);
      assert.equal(cells[7], shown(r.lastTime), `last time of ${r.source}`);
    }
    step(`table: ${table.length} rows, station times unshifted in Pacific/Honolulu`);

    // The chart: a bar per file with a period, in its well's row and within its period.
    const bars = await page.$$eval('#coverage .bar', (bs) => bs.map((b) => ({ row: Number(b.dataset.row),
      x: b.getBBox().x, w: b.getBBox().width, cls: b.getAttribute('class') })));
    assert.equal(bars.length, withPeriod.length, 'one bar per file with a period');
    // Longer periods give longer bars (one shared axis).
    const model = await page.evaluate(() => window.histbatchSummary.rows.map((r) => ({ t0: r.t0, t1: r.t1, source: r.source })));
    const byRow = new Map(bars.map((b) => [model[b.row].source, b]));
    const widths = withPeriod.map((r) => [model.find((m) => m.source === r.source), byRow.get(r.source)]);
    for (const [a, ba] of widths) {
      for (const [b, bb] of widths) {
        if (a.t0 < b.t0) assert.ok(ba.x <= bb.x + 0.5, `${a.source} starts before ${b.source} on the axis`);
      }
    }
    const gaps = await page.$$eval('#coverage line.gap', (ls) => ls.length);
    const overlaps = await page.$$eval('#coverage rect.overlap', (rs) => rs.length);
    assert.ok(gaps > 0, 'gaps between a well\'s histories are drawn');
    assert.ok(overlaps > 0, 'overlaps of a well\'s histories are drawn');
    const wells = new Set(rows.filter((r) => r.well !== null).map((r) => `${r.field}/${r.cluster}/${r.well}`));
    const labels = await page.$$eval('#coverage .well-label', (ls) => ls.map((l) => l.textContent));
    assert.equal(labels.length, wells.size, 'one chart row per well');
    step(`chart: ${bars.length} bars in ${labels.length} wells, ${gaps} gaps, ${overlaps} overlaps`);

    // Each failed file is marked in its colour; its cause shows on hover.
    const marks = await page.$$eval('#coverage .o-failed, #coverage .o-timeout', (ms) => ms.map((m) => Number(m.dataset.row)));
    const marked = new Set(marks.map((i) => model[i].source));
    for (const r of failed) assert.ok(marked.has(r.source), `${r.source} is marked in the chart`);
    const withCause = failed.find((r) => r.cause);
    const index = model.findIndex((m) => m.source === withCause.source);
    await page.hover(`#coverage [data-row="${index}"]`);
    const tip = await page.$eval('#tip', (t) => (t.hidden ? '' : t.textContent));
    assert.ok(tip.includes(withCause.cause), `the cause on hover: ${tip}`);
    assert.ok(tip.includes(withCause.source), 'the file on hover');
    const colour = await page.$eval(`#coverage [data-row="${index}"]`, (m) => getComputedStyle(m).fill);
    const doneColour = await page.$eval('#coverage .bar.o-done', (m) => getComputedStyle(m).fill);
    assert.notEqual(colour, doneColour, 'a failed file has its own colour');
    await page.screenshot({ path: join(shots, 'summary-hover.png') });
    step(`failed files marked (${failed.length}), cause on hover`);

    // A drag over the plot looks closer: the bars inside stretch; a double click shows all.
    const box = await page.$eval('#coverage svg', (svg) => { const r = svg.getBoundingClientRect(); return { x: r.x, y: r.y, w: r.width }; });
    const before = await page.$eval('#coverage .bar.o-done', (b) => b.getBBox().width);
    await page.mouse.move(box.x + 300 + 10, box.y + 40);
    await page.mouse.down();
    await page.mouse.move(box.x + 300 + 200, box.y + 60, { steps: 5 });
    await page.mouse.up();
    assert.ok(await page.$eval('#whole', (b) => !b.hidden), 'a closer look offers the whole period back');
    await page.mouse.click(box.x + 600, box.y + 50, { count: 2 });
    assert.ok(await page.$eval('#whole', (b) => b.hidden), 'a double click shows the whole period');
    assert.equal(await page.$eval('#coverage .bar.o-done', (b) => b.getBBox().width), before);
    step('zoom by a drag, back by a double click');

    // Sorting: by records, descending on the second click, empty cells last.
    await page.click('#files th[data-key="records"]');
    await page.click('#files th[data-key="records"]');
    const counts = await page.$$eval('#files tbody tr td:nth-child(6)', (tds) => tds.map((t) => t.textContent));
    const numbers = counts.filter((t) => t !== '').map((t) => Number(t.replace(/\s/g, '')));
    assert.deepEqual(numbers, [...numbers].sort((a, b) => b - a), 'records in descending order');
    assert.ok(counts.indexOf('') === -1 || counts.slice(counts.indexOf('')).every((t) => t === ''), 'empty cells last');
    // Filtering: by outcome, then by text.
    await page.select('#outcome-filter', 'failed');
    const outcomes = await page.$$eval('#files tbody tr', (trs) => trs.map((tr) => tr.className));
    assert.equal(outcomes.length, rows.filter((r) => r.outcome === 'failed').length);
    assert.ok(outcomes.every((c) => c === 'o-failed'), JSON.stringify(outcomes));
    await page.select('#outcome-filter', '');
    const wanted = withPeriod[0].source.split('/').pop();
    await page.type('#search', wanted);
    await page.waitForFunction((n) => document.querySelectorAll('#files tbody tr').length < n, {}, rows.length);
    const found = await page.$$eval('#files tbody tr td:first-child', (tds) => tds.map((t) => t.textContent));
    assert.ok(found.length >= 1 && found.every((s) => s.toLowerCase().includes(wanted.toLowerCase())), JSON.stringify(found));
    step('sorting by a column, filtering by outcome and by text');
    await page.close();
  }
  ok = true;
} finally {
  await browser.close();
  rmSync(profile, { recursive: true, force: true });
}
console.log(ok ? `summary page: all checks passed; screenshots in ${shots}` : 'summary page: FAILED');
process.exit(ok ? 0 : 1);
