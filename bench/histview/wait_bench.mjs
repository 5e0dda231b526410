// The wait a person has with histview, measured from outside on the real program: the time
// from the start to the printed address and to the first answer of the page, the time until
// the history is ready, the whole-history charts against one sequential read of the file,
// zoom/pan (series, markers and the first grid page of a random window; median), parameters
// picked for the first time (whole-history series of columns not loaded yet, followed as the
// page follows them until they come), and the viewer's peak resident memory (VmHWM).
//   node bench/histview/wait_bench.mjs BUILD_DIR HISTORY [REQUESTS=50] [PIXELS=1300]
import { spawn } from 'node:child_process';
import { createReadStream, readFileSync } from 'node:fs';
import { createInterface } from 'node:readline';
import { resolve } from 'node:path';
import { performance } from 'node:perf_hooks';

const [buildDir = 'build', history, requestsArg = '50', pixelsArg = '1300'] = process.argv.slice(2);
if (!history) {
  console.error('usage: node wait_bench.mjs BUILD_DIR HISTORY [REQUESTS] [PIXELS]');
  process.exit(2);
}
const requests = Number(requestsArg);
const pixels = Number(pixelsArg);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const median = (v) => [...v].sort((a, b) => a - b)[Math.floor(v.length / 2)];
const s = (ms) => `${(ms / 1000).toFixed(2)} s`;

// One sequential read of the whole file, in 1 MiB blocks (what `cat > /dev/null` costs).
async function readOnce(path) {
  const t = performance.now();
  let bytes = 0;
  for await (const block of createReadStream(path, { highWaterMark: 1 << 20 })) bytes += block.length;
  return { ms: performance.now() - t, bytes };
}

// Read twice, the second one counted: the viewer then meets the same warm page cache.
await readOnce(history);
const read = await readOnce(history);

// The client's own first use of fetch costs some 100 ms: paid before the clock starts.
await fetch('http://127.0.0.1:9/').catch(() => {});

const t0 = performance.now();
const viewer = spawn(resolve(buildDir, 'histview'), ['--no-browser', history],
  { stdio: ['ignore', 'pipe', 'ignore'] });
const ended = new Promise((r) => viewer.on('exit', r));
// Whatever happens to the bench, the viewer does not outlive it.
process.on('exit', () => { if (viewer.exitCode === null) viewer.kill('SIGTERM'); });
const url = await new Promise((res, rej) => {
  createInterface({ input: viewer.stdout }).once('line', res);
  viewer.once('exit', (code) => rej(new Error(`histview ended with ${code} before its address`)));
});
const tAddress = performance.now() - t0;
const base = url.slice(0, url.indexOf('/?'));
const token = url.slice(url.indexOf('token=') + 6);

// A 202 (series still being loaded) counts as an answer only where the caller follows it.
async function get(path, params = {}, { loading = false } = {}) {
  const q = new URLSearchParams({ ...params, token });
  const r = await fetch(`${base}${path}?${q}`);
  const body = await r.text();
  if (!r.ok || (r.status === 202 && !loading)) throw new Error(`${path}: ${r.status} ${body.slice(0, 200)}`);
  return body;
}

// Series as the page asks for them: asked again while they are still being loaded.
async function series(params, seen = { loading: 0 }) {
  for (;;) {
    const data = JSON.parse(await get('/api/series', params, { loading: true }));
    if (!data.loading) return data;
    seen.loading++;
    await sleep(100);
  }
}

await get('/');
const tFirst = performance.now() - t0;

let status;
const stages = [];
for (;;) {
  status = JSON.parse(await get('/api/status'));
  if (stages.at(-1) !== status.stage) stages.push(status.stage);
  if (status.ready || status.stage === 'failed') break;
  await sleep(20);
}
if (!status.ready) throw new Error(`the history failed: ${status.failure}`);
const tReady = performance.now() - t0;

// What the page asks for once ready: the description, then the whole history's charts.
const meta = JSON.parse(await get('/api/meta'));
let keys = meta.charts.flatMap((c) => c.items.map((i) => i.key));
if (keys.length === 0) keys = ['p2', 'p3', 'p4', 'p5', 'p6', 'p7'];
const from = meta.header.from;
const to = meta.header.to;
// A request the viewer refuses (its 2 s limit) is counted with its answer, not as a result.
const refusals = [];
async function window3(w) {
  const results = await Promise.allSettled([
    series({ keys: keys.join(','), points: pixels, ...w }),
    get('/api/markers', { limit: 1000, ...w }),
    get('/api/grid', { limit: 100, ...w }),
  ]);
  const refused = results.filter((r) => r.status === 'rejected');
  for (const r of refused) refusals.push(r.reason.message);
  return refused.length === 0;
}
const tChartStart = performance.now();
const chartsDrawn = await window3({ from, to });
const tCharts = performance.now() - t0;
const chartMs = performance.now() - tChartStart;

// Zooms and pans: random windows from a minute to the whole history, the same spread as
// histview_bench (a fixed sequence, so that runs compare).
let seed = 42n;
const next = () => { seed = (seed * 6364136223846793005n + 1442695040888963407n) & ((1n << 64n) - 1n); return Number(seed >> 33n); };
const zoom = [];
for (let i = 0; i < requests; i++) {
  const span = Math.max(60, Math.floor((to - from) * 10 ** (-4 * (next() % 1000) / 1000)));
  const a = from + (next() % Math.max(1, to - from - span + 1));
  const w = { from: a, to: a + span };
  const t = performance.now();
  await window3(w);
  zoom.push(performance.now() - t);
}

// Parameters picked for the first time, three at a time as a person adds them to a chart
// (p1,p11,p21, then p2,p12,p22, ...: those of no chart and no bookmark group are loaded
// now), over the whole history: the time until their series come, and how many answers on
// the way said they were still being loaded.
const known = new Set(Object.keys(meta.params || {}));
const shown = new Set([...keys, ...meta.bookmarks.flatMap((b) => b.items.map((i) => i.key))]);
const firstLoads = [];
for (let k = 1; k <= 10; k++) {
  const picked = [k, k + 10, k + 20].map((i) => `p${i}`).filter((key) => known.has(key) && !shown.has(key));
  if (!picked.length) continue;
  const seen = { loading: 0 };
  const t = performance.now();
  try {
    await series({ keys: picked.join(','), points: pixels, from, to }, seen);
    firstLoads.push({ keys: picked, ms: performance.now() - t, loading: seen.loading });
  } catch (e) {
    firstLoads.push({ keys: picked, ms: performance.now() - t, loading: seen.loading, refused: e.message });
  }
}

const hwm = (() => {
  try {
    const m = readFileSync(`/proc/${viewer.pid}/status`, 'utf8').match(/VmHWM:\s+(\d+) kB/);
    return m ? Number(m[1]) / 1024 : NaN;
  } catch { return NaN; }
})();
viewer.kill('SIGTERM');
await ended;

console.log(`history: ${history}, ${meta.header.records} records, ${keys.length} chart series, ` +
  `${(read.bytes / 1048576).toFixed(0)} MB`);
console.log(`stages seen:                      ${stages.join(' -> ')}`);
console.log(`address printed:                  ${s(tAddress)}`);
console.log(`first answer (GET /):             ${s(tFirst)}`);
console.log(`ready (status says so):           ${s(tReady)}`);
console.log(`whole-history charts ${chartsDrawn ? 'answered: ' : 'REFUSED:  '}   ${s(tCharts)} (their requests ${chartMs.toFixed(0)} ms)`);
console.log(`one sequential read of the file:  ${s(read.ms)}`);
console.log(`charts / read:                    ${(tCharts / read.ms).toFixed(2)}`);
console.log(`zoom/pan, median of ${requests}:         ${median(zoom).toFixed(1)} ms (max ${Math.max(...zoom).toFixed(1)} ms)`);
console.log(`peak resident memory (VmHWM):     ${hwm.toFixed(0)} MB`);
if (firstLoads.length) {
  const drawn = firstLoads.filter((f) => !f.refused);
  console.log(`first loads, three parameters each: ${drawn.length} of ${firstLoads.length} drawn, ` +
    `median ${drawn.length ? s(median(drawn.map((f) => f.ms))) : '-'} ` +
    `(max ${drawn.length ? s(Math.max(...drawn.map((f) => f.ms))) : '-'}), ` +
    `${firstLoads.reduce((n, f) => n + f.loading, 0)} "still loading" answers on the way`);
  for (const f of firstLoads.filter((x) => x.refused)) console.log(`  refused ${f.keys.join(',')}: ${f.refused}`);
}
if (refusals.length) {
  console.log(`refused requests: ${refusals.length}, the first: ${refusals[0]}`);
}
