// The page of a batch's outcomes: the coverage chart (one row per well, each converted file a
// bar over its period on one time axis) and the table of files, both from the summary that
// histbatch inlines into the page. Times are the station's own clock as the history stores
// them ("yyyy.MM.dd HH:mm:ss"): they are read and shown as UTC numbers, so the browser's time
// zone never shifts them.
'use strict';
(function () {
  const summary = JSON.parse(document.getElementById('summary-data').textContent);
  const rows = Array.isArray(summary.rows) ? summary.rows : [];

  const OUTCOMES = {
    done: 'готово',
    damaged: 'с повреждениями',
    failed: 'ошибка',
    timeout: 'превышено время',
    skipped: 'пропущен, преобразован ранее',
    'not-converted': 'не преобразован',
  };
  const outcomeText = (o) => OUTCOMES[o] || String(o);
  // A file whose outputs hold its history: its period counts as covered.
  const converted = (r) => r.outcome === 'done' || r.outcome === 'damaged' || r.outcome === 'skipped';
  // Gaps shorter than this between a well's histories are the recording's own step.
  const GAP_MIN_MS = 3600e3;

  const pad = (n) => String(n).padStart(2, '0');
  function parseTime(text) {
    const m = /^(\d{4})\.(\d\d)\.(\d\d) (\d\d):(\d\d):(\d\d)$/.exec(text || '');
    return m ? Date.UTC(+m[1], m[2] - 1, +m[3], +m[4], +m[5], +m[6]) : null;
  }
  const d = (t) => new Date(t);
  const dateText = (t) => `${pad(d(t).getUTCDate())}.${pad(d(t).getUTCMonth() + 1)}.${d(t).getUTCFullYear()}`;
  const timeText = (t) => `${dateText(t)} ${pad(d(t).getUTCHours())}:${pad(d(t).getUTCMinutes())}`;
  const secondsText = (t) => `${timeText(t)}:${pad(d(t).getUTCSeconds())}`;
  const storedText = (s) => { const t = parseTime(s); return t === null ? (s || '') : secondsText(t); };
  const MONTHS = ['янв', 'фев', 'мар', 'апр', 'май', 'июн', 'июл', 'авг', 'сен', 'окт', 'ноя', 'дек'];
  function spanText(ms) {
    const minutes = Math.round(ms / 60e3);
    const days = Math.floor(minutes / 1440), hours = Math.floor((minutes % 1440) / 60), mins = minutes % 60;
    const parts = [];
    if (days) parts.push(`${days} сут`);
    if (hours) parts.push(`${hours} ч`);
    if (!days && mins) parts.push(`${mins} мин`);
    return parts.join(' ') || 'меньше минуты';
  }
  const numberText = (n, digits = 0) => (n === null || n === undefined ? '' :
    Number(n).toLocaleString('ru-RU', { minimumFractionDigits: digits, maximumFractionDigits: digits }));
  const esc = (s) => String(s ?? '').replace(/[&<>"]/g, (c) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;' }[c]));
  const collator = new Intl.Collator('ru', { numeric: true, sensitivity: 'base' });
  const SVG = 'http://www.w3.org/2000/svg';
  function el(name, attrs = {}, parent = null) {
    const e = document.createElementNS(SVG, name);
    for (const [k, v] of Object.entries(attrs)) e.setAttribute(k, v);
    if (parent) parent.appendChild(e);
    return e;
  }

  rows.forEach((r, i) => {
    r.index = i;
    r.t0 = parseTime(r.firstTime);
    r.t1 = parseTime(r.lastTime);
    if (r.t0 !== null && r.t1 === null) r.t1 = r.t0;
    if (r.t0 !== null && r.t1 < r.t0) [r.t0, r.t1] = [r.t1, r.t0];
    r.hasPeriod = r.t0 !== null;
  });

  // ---- header: the time of the batch and the counts by outcome ----
  const generated = /^(\d{4})-(\d\d)-(\d\d)T(\d\d):(\d\d)/.exec(summary.generated || '');
  document.getElementById('generated').textContent = generated
    ? `составлена ${generated[3]}.${generated[2]}.${generated[1]} ${generated[4]}:${generated[5]}, файлов: ${rows.length}`
    : `файлов: ${rows.length}`;
  // The SOURCE arguments of the batch (of every part, after a merge).
  const argumentsGiven = [...new Set(rows.map((r) => r.sourceArgument).filter(Boolean))];
  if (argumentsGiven.length) {
    const shownArgs = argumentsGiven.slice(0, 3).join(', ');
    document.getElementById('sources').textContent = (argumentsGiven.length > 1 ? 'источники: ' : 'источник: ') +
      shownArgs + (argumentsGiven.length > 3 ? ` и ещё ${argumentsGiven.length - 3}` : '');
    document.getElementById('sources').title = argumentsGiven.join('\n');
  }
  const counts = {};
  for (const r of rows) counts[r.outcome] = (counts[r.outcome] || 0) + 1;
  const order = Object.keys(OUTCOMES).filter((o) => counts[o]).concat(Object.keys(counts).filter((o) => !(o in OUTCOMES)));

  // ---- the filter shared by the table and the chart ----
  const state = { search: '', outcome: '', sortKey: 'source', sortDir: 1, current: null, view: null };
  const problem = (r) => r.outcome !== 'done' && r.outcome !== 'skipped';
  const wellText = (r) => (r.well === null || r.well === undefined ? '' :
    `скв. ${r.well} куст ${r.cluster ?? '?'} м/р ${r.field ?? '?'}`);
  function searchable(r) {
    return [r.source, r.cause, r.meaning, outcomeText(r.outcome), r.exitCode, r.well, r.cluster, r.field,
      wellText(r), storedText(r.firstTime), storedText(r.lastTime)].join('\n').toLowerCase();
  }
  rows.forEach((r) => { r.text = searchable(r); });
  const matchesSearch = (r) => !state.search || r.text.includes(state.search);
  const matchesOutcome = (r) => !state.outcome || (state.outcome === 'problems' ? problem(r) : r.outcome === state.outcome);

  const countsBox = document.getElementById('counts');
  for (const o of order) {
    const b = document.createElement('button');
    b.type = 'button';
    b.dataset.outcome = o;
    b.className = `o-${o}`;
    b.innerHTML = `<span class="dot"></span>${esc(outcomeText(o))}<b>${counts[o]}</b>`;
    b.title = 'Показать в таблице только эти файлы';
    b.addEventListener('click', () => setOutcome(state.outcome === o ? '' : o));
    countsBox.appendChild(b);
  }
  const select = document.getElementById('outcome-filter');
  const options = [['', `все (${rows.length})`]];
  const problems = rows.filter(problem).length;
  if (problems) options.push(['problems', `требуют внимания (${problems})`]);
  for (const o of order) options.push([o, `${outcomeText(o)} (${counts[o]})`]);
  for (const [value, text] of options) {
    const opt = document.createElement('option');
    opt.value = value;
    opt.textContent = text;
    select.appendChild(opt);
  }
  select.addEventListener('change', () => setOutcome(select.value));
  function setOutcome(o) {
    state.outcome = o;
    select.value = o;
    for (const b of countsBox.children) b.setAttribute('aria-pressed', String(b.dataset.outcome === o));
    renderTable();
  }
  const search = document.getElementById('search');
  // Typing redraws once it pauses: a fleet of thousands of files redraws in a second or so.
  let typing = null;
  search.addEventListener('input', () => {
    clearTimeout(typing);
    typing = setTimeout(() => { state.search = search.value.trim().toLowerCase(); renderTable(); renderChart(); }, 200);
  });

  // ---- tooltip ----
  const tip = document.getElementById('tip');
  function rowTip(r) {
    const facts = [['Итог', `${outcomeText(r.outcome)}${r.exitCode === null || r.exitCode === undefined ? '' : `, код ${r.exitCode}`}`]];
    if (r.meaning) facts.push(['Значение', r.meaning]);
    if (r.hasPeriod) facts.push(['Период', `${timeText(r.t0)} — ${timeText(r.t1)}`]);
    if (r.records !== null && r.records !== undefined) facts.push(['Записей', numberText(r.records)]);
    if (r.well !== null && r.well !== undefined) facts.push(['Скважина', wellText(r)]);
    if (r.sourceArgument) facts.push(['Источник', r.sourceArgument]);
    return `<div class="path">${esc(r.source)}</div>` +
      (r.cause ? `<div class="cause">${esc(r.cause)}</div>` : '') +
      `<dl>${facts.map(([k, v]) => `<dt>${esc(k)}</dt><dd>${esc(v)}</dd>`).join('')}</dl>`;
  }
  function showTip(html, event) {
    tip.innerHTML = html;
    tip.hidden = false;
    moveTip(event);
  }
  function moveTip(event) {
    const w = tip.offsetWidth, h = tip.offsetHeight;
    let x = event.clientX + 14, y = event.clientY + 14;
    if (x + w > window.innerWidth - 4) x = Math.max(4, event.clientX - w - 14);
    if (y + h > window.innerHeight - 4) y = Math.max(4, event.clientY - h - 14);
    tip.style.left = `${x}px`;
    tip.style.top = `${y}px`;
  }
  const hideTip = () => { tip.hidden = true; };

  // ---- the coverage chart ----
  const chart = document.getElementById('coverage');
  const LABEL_W = 230, NONE_W = 64, LANE_H = 16, BAR_H = 11, AXIS_H = 22, GROUP_GAP = 6, MARK = 9;

  // One row of the chart per well; files that name no well share a last row.
  function wellsOf(list) {
    const wells = new Map();
    for (const r of list) {
      const known = r.well !== null && r.well !== undefined;
      const key = known ? `${r.field ?? ''}\u0000${r.cluster ?? ''}\u0000${r.well}` : '';
      if (!wells.has(key)) {
        wells.set(key, { key, known, well: r.well, cluster: r.cluster, field: r.field, files: [] });
      }
      wells.get(key).files.push(r);
    }
    return [...wells.values()].sort((a, b) => (a.known !== b.known ? (a.known ? -1 : 1) :
      collator.compare(String(a.field ?? ''), String(b.field ?? '')) ||
      collator.compare(String(a.cluster ?? ''), String(b.cluster ?? '')) ||
      collator.compare(String(a.well ?? ''), String(b.well ?? ''))));
  }

  // Lanes: a bar goes into the first lane free at its start, so that overlapping files lie
  // one under the other; the overlaps and the gaps of the converted files, merged.
  function layoutWell(w) {
    const bars = w.files.filter((r) => r.hasPeriod).sort((a, b) => a.t0 - b.t0 || a.t1 - b.t1);
    const ends = [];
    for (const r of bars) {
      let lane = ends.findIndex((end) => end <= r.t0);
      if (lane < 0) { lane = ends.length; ends.push(0); }
      ends[lane] = Math.max(r.t1, r.t0 + 1);
      r.lane = lane;
    }
    const covered = bars.filter(converted);
    const overlaps = [], gaps = [];
    let reach = null, reachFile = null;
    for (const r of covered) {
      if (reach !== null && r.t0 < reach) {
        const last = overlaps[overlaps.length - 1];
        const to = Math.min(reach, r.t1);
        if (last && r.t0 <= last.t1) { last.t1 = Math.max(last.t1, to); last.files.add(r); last.files.add(reachFile); } else {
          overlaps.push({ t0: r.t0, t1: to, files: new Set([reachFile, r]) });
        }
      } else if (reach !== null && r.t0 - reach > GAP_MIN_MS) {
        gaps.push({ t0: reach, t1: r.t0, before: reachFile, after: r });
      }
      if (reach === null || r.t1 > reach) { reach = r.t1; reachFile = r; }
    }
    return { bars, lanes: Math.max(1, ends.length), overlaps, gaps, none: w.files.filter((r) => !r.hasPeriod) };
  }

  // Axis ticks: the first step that gives at most one label every ~90 px.
  const HOUR = 3600e3, DAY = 24 * HOUR;
  const STEPS = [
    [HOUR, 'h'], [3 * HOUR, 'h'], [6 * HOUR, 'h'], [12 * HOUR, 'h'], [DAY, 'd'], [2 * DAY, 'd'],
    [7 * DAY, 'd'], [14 * DAY, 'd'], [1, 'M'], [2, 'M'], [3, 'M'], [6, 'M'], [12, 'Y'], [24, 'Y'], [60, 'Y'], [120, 'Y'],
  ];
  function ticks(t0, t1, width) {
    const want = Math.max(2, Math.floor(width / 90));
    for (const [step, kind] of STEPS) {
      const approx = kind === 'M' || kind === 'Y' ? step * 30.44 * DAY : step;
      if ((t1 - t0) / approx > want) continue;
      const out = [];
      if (kind === 'M' || kind === 'Y') {
        const s = d(t0);
        let y = s.getUTCFullYear(), m = s.getUTCMonth();
        m = Math.ceil(m / step) * step;
        for (let t = Date.UTC(y, m, 1); t <= t1; t = Date.UTC(y, (m += step), 1)) {
          if (t >= t0) {
            const month = d(t).getUTCMonth();
            out.push([t, kind === 'Y' || month === 0 ? String(d(t).getUTCFullYear()) : `${MONTHS[month]} ${d(t).getUTCFullYear()}`]);
          }
        }
      } else {
        // Whole days and hours of the station's clock (the numbers are UTC, see above).
        const first = Math.ceil(t0 / step) * step;
        for (let t = first; t <= t1; t += step) {
          const midnight = t % DAY === 0;
          out.push([t, kind === 'd' || midnight ? dateText(t) : `${pad(d(t).getUTCHours())}:00`]);
        }
      }
      return out;
    }
    return [[t0, dateText(t0)], [t1, dateText(t1)]];
  }

  function renderChart() {
    chart.textContent = '';
    hideTip();
    const shownWells = wellsOf(rows).filter((w) => w.files.some(matchesSearch));
    if (!shownWells.length) {
      chart.innerHTML = `<p class="empty">${rows.length ? 'Ни один файл не подходит под поиск.' : 'В сводке нет файлов.'}</p>`;
      return;
    }
    const layouts = shownWells.map((w) => ({ w, ...layoutWell(w) }));
    const withPeriod = rows.filter((r) => r.hasPeriod);
    let full0 = Math.min(...withPeriod.map((r) => r.t0)), full1 = Math.max(...withPeriod.map((r) => r.t1));
    if (!withPeriod.length) { full0 = Date.UTC(2000, 0, 1); full1 = full0 + DAY; }
    if (full1 - full0 < HOUR) { full0 -= HOUR / 2; full1 += HOUR / 2; }
    const pad5 = (full1 - full0) * 0.01;
    const [v0, v1] = state.view || [full0 - pad5, full1 + pad5];
    document.getElementById('whole').hidden = !state.view;

    const width = Math.max(700, chart.clientWidth || 1200);
    const x0 = LABEL_W + NONE_W, plotW = width - x0 - 12;
    const x = (t) => x0 + ((t - v0) / (v1 - v0)) * plotW;
    const clampX = (t) => Math.max(x0, Math.min(x0 + plotW, x(t)));

    // Rows: each well's lanes; the unnamed row wraps its marks over the plot's width.
    let y = AXIS_H + 4;
    const perLine = Math.max(1, Math.floor(plotW / (MARK + 4)));
    let lastField = null;
    for (const L of layouts) {
      L.groupHead = L.w.known && L.w.field !== lastField;
      if (L.groupHead) { y += lastField === null ? 0 : GROUP_GAP; lastField = L.w.field; }
      if (!L.w.known) y += GROUP_GAP;
      L.y = y;
      const markLines = L.w.known ? 0 : Math.ceil(L.none.length / perLine);
      L.h = Math.max(L.lanes, markLines) * LANE_H + 4;
      y += L.h;
    }
    const height = y + AXIS_H + 2;
    const svg = el('svg', { width, height, viewBox: `0 0 ${width} ${height}`, role: 'img',
      'aria-label': 'Периоды историй по скважинам' }, chart);
    const defs = el('defs', {}, svg);
    const hatch = el('pattern', { id: 'overlap-hatch', width: 6, height: 6, patternUnits: 'userSpaceOnUse',
      patternTransform: 'rotate(45)' }, defs);
    el('line', { x1: 0, y1: 0, x2: 0, y2: 6, class: 'hatch-line' }, hatch);
    el('clipPath', { id: 'plot-clip' }, defs).appendChild(el('rect', { x: x0, y: 0, width: plotW, height }));

    // Grid and axes, above and below.
    const axis = el('g', { class: 'axis' }, svg);
    if (!withPeriod.length) {
      el('text', { x: x0 + plotW / 2, y: AXIS_H - 7, 'text-anchor': 'middle' }, axis).textContent =
        'ни один файл не выгрузил записей: периодов нет';
    }
    for (const [t, label] of withPeriod.length ? ticks(v0, v1, plotW) : []) {
      const tx = x(t);
      el('line', { x1: tx, x2: tx, y1: AXIS_H, y2: height - AXIS_H, class: 'grid' }, axis);
      // A label at an edge of the plot stands inside it.
      const half = label.length * 3.3;
      const anchor = tx - half < x0 ? 'start' : tx + half > x0 + plotW ? 'end' : 'middle';
      const lx = anchor === 'start' ? Math.max(tx, x0) : anchor === 'end' ? Math.min(tx, x0 + plotW) : tx;
      for (const ty of [AXIS_H - 7, height - 6]) {
        el('text', { x: lx, y: ty, 'text-anchor': anchor }, axis).textContent = label;
      }
    }
    el('text', { x: LABEL_W + NONE_W / 2, y: AXIS_H - 7, 'text-anchor': 'middle', class: 'none-head' }, svg)
      .textContent = 'без периода';

    const plot = el('g', { 'clip-path': 'url(#plot-clip)' }, svg);
    for (const L of layouts) {
      const { w } = L;
      if (L.groupHead) {
        el('line', { x1: 0, x2: width, y1: L.y - GROUP_GAP / 2, y2: L.y - GROUP_GAP / 2, class: 'group-line' }, svg);
      }
      el('rect', { x: x0, y: L.y, width: plotW, height: L.h - 4, class: 'lane' }, plot);
      const label = el('text', { x: 4, y: L.y + LANE_H - 4, class: w.known ? 'well-label' : 'group-label' }, svg);
      if (w.known) {
        label.textContent = `скв. ${w.well} · куст ${w.cluster ?? '?'} · м/р ${w.field ?? '?'}`;
        label.dataset.search = `скв. ${w.well} куст ${w.cluster ?? '?'} м/р ${w.field ?? '?'}`.toLowerCase();
        el('title', {}, label).textContent = 'Показать в таблице файлы этой скважины';
      } else {
        label.textContent = 'скважина не определена';
      }
      const mid = L.y + (L.h - 4) / 2;
      for (const g of L.gaps) {
        el('line', { x1: x(g.t0), x2: x(g.t1), y1: mid, y2: mid, class: 'gap' }, plot);
        const hit = el('rect', { x: x(g.t0), y: L.y, width: Math.max(2, x(g.t1) - x(g.t0)), height: L.h - 4, class: 'gap-hit' }, plot);
        hit.dataset.tip = `<b>Разрыв: ${esc(spanText(g.t1 - g.t0))}</b><dl><dt>с</dt><dd>${esc(timeText(g.t0))}</dd>` +
          `<dt>по</dt><dd>${esc(timeText(g.t1))}</dd></dl><div>между ${esc(g.before.source)}<br>и ${esc(g.after.source)}</div>`;
      }
      for (const r of L.bars) {
        // A pixel less at the end, so that files which follow each other show as two bars.
        const bx = clampX(r.t0), bw = Math.max(3, clampX(r.t1) - bx - 1.5);
        const bar = el('rect', { x: bx, y: L.y + r.lane * LANE_H + (LANE_H - BAR_H) / 2, width: bw, height: BAR_H,
          rx: 2, class: `bar o-${r.outcome}` }, plot);
        bar.dataset.row = r.index;
      }
      for (const o of L.overlaps) {
        const rect = el('rect', { x: clampX(o.t0), y: L.y, width: Math.max(2, clampX(o.t1) - clampX(o.t0)), height: L.h - 4,
          class: 'overlap' }, plot);
        rect.dataset.tip = `<b>Перекрытие: ${esc(spanText(o.t1 - o.t0))}</b><dl><dt>с</dt><dd>${esc(timeText(o.t0))}</dd>` +
          `<dt>по</dt><dd>${esc(timeText(o.t1))}</dd></dl><div>${[...o.files].map((f) => esc(f.source)).join('<br>')}</div>`;
      }
      // Files without a period: marks in the column before the plot (the unnamed row: over the plot).
      const marks = L.none;
      const room = Math.floor((NONE_W - 8) / (MARK + 3));
      marks.forEach((r, i) => {
        let mx, my;
        if (w.known) {
          if (i >= room) return;
          mx = LABEL_W + 4 + i * (MARK + 3);
          my = L.y + (LANE_H - MARK) / 2;
        } else {
          mx = x0 + (i % perLine) * (MARK + 4) + 2;
          my = L.y + Math.floor(i / perLine) * LANE_H + (LANE_H - MARK) / 2;
        }
        const mark = el('rect', { x: mx, y: my, width: MARK, height: MARK, rx: 1.5, class: `mark o-${r.outcome}` }, svg);
        mark.dataset.row = r.index;
      });
      if (w.known && marks.length > room) {
        el('text', { x: LABEL_W + NONE_W - 4, y: L.y + LANE_H - 4, 'text-anchor': 'end', class: 'more' }, svg)
          .textContent = `+${marks.length - room}`;
      }
    }
    markCurrent();

    // Drag over the plot to look closer; a double click shows the whole period again.
    let brush = null;
    const plotTime = (event) => {
      const box = svg.getBoundingClientRect();
      const px = Math.max(x0, Math.min(x0 + plotW, event.clientX - box.left));
      return { px, t: v0 + ((px - x0) / plotW) * (v1 - v0) };
    };
    svg.addEventListener('mousedown', (event) => {
      const start = plotTime(event);
      if (event.button !== 0 || event.clientX - svg.getBoundingClientRect().left < x0) return;
      brush = { start, rect: el('rect', { x: start.px, y: AXIS_H, width: 0, height: height - 2 * AXIS_H, class: 'brush' }, svg) };
      event.preventDefault();
    });
    svg.addEventListener('mousemove', (event) => {
      if (!brush) return;
      const now = plotTime(event);
      brush.rect.setAttribute('x', Math.min(now.px, brush.start.px));
      brush.rect.setAttribute('width', Math.abs(now.px - brush.start.px));
    });
    const finish = (event) => {
      if (!brush) return;
      const now = plotTime(event);
      brush.rect.remove();
      const a = Math.min(now.t, brush.start.t), b = Math.max(now.t, brush.start.t);
      const moved = Math.abs(now.px - brush.start.px) >= 5;
      brush = null;
      if (moved && b - a >= 60e3) { state.view = [a, b]; renderChart(); }
    };
    svg.addEventListener('mouseup', finish);
    svg.addEventListener('mouseleave', finish);
    svg.addEventListener('dblclick', () => { if (state.view) { state.view = null; renderChart(); } });
  }
  document.getElementById('whole').addEventListener('click', () => { state.view = null; renderChart(); });

  chart.addEventListener('mouseover', (event) => {
    const target = event.target;
    if (target.dataset.row !== undefined) showTip(rowTip(rows[+target.dataset.row]), event);
    else if (target.dataset.tip) showTip(target.dataset.tip, event);
  });
  chart.addEventListener('mousemove', (event) => { if (!tip.hidden) moveTip(event); });
  chart.addEventListener('mouseout', (event) => {
    if (event.target.dataset.row !== undefined || event.target.dataset.tip) hideTip();
  });
  chart.addEventListener('click', (event) => {
    const target = event.target;
    if (target.dataset.row !== undefined) selectRow(rows[+target.dataset.row], true);
    else if (target.dataset.search) {
      search.value = target.dataset.search;
      state.search = target.dataset.search;
      renderTable();
      renderChart();
      document.getElementById('table-section').scrollIntoView({ behavior: 'smooth', block: 'start' });
    }
  });

  // ---- the legend ----
  const legend = document.getElementById('legend');
  legend.innerHTML = order.map((o) => `<span class="o-${o}"><span class="dot"></span>${esc(outcomeText(o))}</span>`).join('') +
    '<span><span class="sample overlap"></span>перекрытие историй</span>' +
    '<span><span class="sample gap"></span>разрыв длиннее часа</span>' +
    '<span>время станции, как записано в истории</span>';

  // ---- the table ----
  // Each column: its title, how it shows a row, how rows sort by it (text, number or time).
  const link = (path, text) => (path ? `<a href="${esc(path.split('/').map(encodeURIComponent).join('/'))}">${esc(text)}</a>` : '');
  const COLUMNS = [
    { key: 'source', title: 'Файл', cls: 'source', show: (r) => esc(r.source) },
    { key: 'outcome', title: 'Итог', cls: 'outcome', show: (r) => `<span class="o-${esc(r.outcome)}"><span class="dot"></span>${esc(outcomeText(r.outcome))}</span>`, sort: (r) => outcomeText(r.outcome) },
    { key: 'exitCode', title: 'Код', cls: 'num', show: (r) => esc(r.exitCode ?? ''), number: true },
    { key: 'meaning', title: 'Значение кода', cls: 'meaning', show: (r) => esc(r.meaning) },
    { key: 'cause', title: 'Причина', cls: 'cause', show: (r) => esc(r.cause) },
    { key: 'records', title: 'Записей', cls: 'num', show: (r) => numberText(r.records), number: true },
    { key: 'firstTime', title: 'Первая запись', cls: 'time', show: (r) => esc(storedText(r.firstTime)), sort: (r) => r.t0 },
    { key: 'lastTime', title: 'Последняя запись', cls: 'time', show: (r) => esc(storedText(r.lastTime)), sort: (r) => r.t1 },
    { key: 'well', title: 'Скважина', show: (r) => esc(r.well) },
    { key: 'cluster', title: 'Куст', show: (r) => esc(r.cluster) },
    { key: 'field', title: 'Месторождение', show: (r) => esc(r.field) },
    { key: 'damaged', title: 'Повреждения', show: (r) => (r.damaged ? 'да' : ''), sort: (r) => (r.damaged ? 1 : 0) },
    { key: 'seconds', title: 'Время, с', cls: 'num', show: (r) => numberText(r.seconds, 2), number: true },
    { key: 'outputs', title: 'Файлы', show: (r) => { const o = r.outputs || {}; return link(o.export, 'экспорт') + link(o.report, 'отчёт') + link(o.log, 'вывод'); }, sort: () => 0 },
  ];
  const table = document.getElementById('files');
  const headRow = table.tHead.rows[0];
  for (const c of COLUMNS) {
    const th = document.createElement('th');
    th.textContent = c.title;
    th.dataset.key = c.key;
    th.title = 'Упорядочить по этому столбцу (ещё щелчок — в обратном порядке)';
    th.addEventListener('click', () => {
      state.sortDir = state.sortKey === c.key ? -state.sortDir : 1;
      state.sortKey = c.key;
      renderTable();
    });
    headRow.appendChild(th);
  }
  function compareBy(c) {
    const value = c.sort || ((r) => r[c.key]);
    return (a, b) => {
      const va = value(a), vb = value(b);
      // Empty cells go last in either order.
      const ea = va === null || va === undefined || va === '', eb = vb === null || vb === undefined || vb === '';
      if (ea || eb) return ea === eb ? 0 : ea ? 1 : -1;
      const n = typeof va === 'number' && typeof vb === 'number' ? va - vb : collator.compare(String(va), String(vb));
      return n * state.sortDir;
    };
  }
  const body = table.tBodies[0];
  function renderTable() {
    const c = COLUMNS.find((col) => col.key === state.sortKey) || COLUMNS[0];
    const cmp = compareBy(c);
    const list = rows.filter((r) => matchesSearch(r) && matchesOutcome(r))
      .sort((a, b) => cmp(a, b) || collator.compare(a.source, b.source));
    for (const th of headRow.children) {
      if (th.dataset.key === c.key) th.setAttribute('aria-sort', state.sortDir > 0 ? 'ascending' : 'descending');
      else th.removeAttribute('aria-sort');
    }
    body.innerHTML = list.map((r) => `<tr data-row="${r.index}" class="o-${esc(r.outcome)}">` +
      COLUMNS.map((col) => `<td${col.cls ? ` class="${col.cls}"` : ''}>${col.show(r)}</td>`).join('') + '</tr>').join('');
    document.getElementById('shown').textContent = list.length === rows.length ? `${rows.length} файлов` :
      `показано ${list.length} из ${rows.length}`;
    markCurrent();
  }
  function markCurrent() {
    for (const e of document.querySelectorAll('.current')) e.classList.remove('current');
    if (state.current === null) return;
    for (const e of document.querySelectorAll(`[data-row="${state.current}"]`)) e.classList.add('current');
  }
  function selectRow(r, scroll) {
    state.current = r.index;
    if (!body.querySelector(`tr[data-row="${r.index}"]`)) {
      state.search = '';
      search.value = '';
      setOutcome('');
      renderChart();
    }
    markCurrent();
    const tr = body.querySelector(`tr[data-row="${r.index}"]`);
    if (scroll && tr) tr.scrollIntoView({ behavior: 'smooth', block: 'center' });
  }
  body.addEventListener('click', (event) => {
    const tr = event.target.closest('tr');
    if (tr && !event.target.closest('a')) selectRow(rows[+tr.dataset.row], false);
  });

  renderTable();
  renderChart();
  let resizing = null;
  window.addEventListener('resize', () => { clearTimeout(resizing); resizing = setTimeout(renderChart, 150); });
  // What the browser test reads.
  window.histbatchSummary = { rows, state };
  document.body.dataset.ready = 'true';
}());
