// A hand-made summary.json of a fleet's batch, for working on the page of outcomes without a
// batch at hand: 41 files of 9 wells in 3 fields, with gaps and overlaps between a well's
// histories, damaged, failed, timed-out, skipped and not converted files, a converted file
// whose window held no record, and a hostile file name ("</script>", U+2028).
//   node tests/batch/summary_fixture.mjs > summary.json
const rows = [];
const pad = (n) => String(n).padStart(2, '0');
// "yyyy.MM.dd HH:mm:ss" of a day count from 2016.01.01 plus hours.
function stamp(day, hours = 0) {
  const t = new Date(Date.UTC(2016, 0, 1) + (day * 24 + hours) * 3600e3);
  return `${t.getUTCFullYear()}.${pad(t.getUTCMonth() + 1)}.${pad(t.getUTCDate())} ` +
    `${pad(t.getUTCHours())}:${pad(t.getUTCMinutes())}:${pad(t.getUTCSeconds())}`;
}
// Days of a [day, hours] pair or of a day count.
const parseDays = (v) => [v].flat()[0] + ([v].flat()[1] || 0) / 24;
const meanings = {
  0: 'преобразование завершено, или показана справка',
  1: 'преобразовано, но часть истории не прочитана',
  [-4]: 'архив или вложенный в него архив не распаковывается',
  [-7]: 'базу истории нельзя прочитать',
  [-13]: 'любой другой сбой',
};
function row(source, { outcome = 'done', exitCode = 0, cause = null, well = null, cluster = null,
  field = null, from = null, to = null, records = null, seconds = 0.4 }) {
  const name = source.split('/').pop();
  const folder = source.includes('/') ? source.slice(0, source.lastIndexOf('/') + 1) : '';
  const first = from === null ? null : stamp(...[from].flat());
  const last = to === null ? null : stamp(...[to].flat());
  const exported = first !== null && outcome !== 'failed' && outcome !== 'timeout';
  rows.push({
    source, sourceArgument: '/data/fleet', size: 100000 + rows.length * 3917,
    mtime: '2026-12-30T08:15:00', outcome, exitCode,
    meaning: exitCode === null ? (outcome === 'timeout' ? 'превышено время на файл' : 'не преобразован') : meanings[exitCode],
    cause, records: records ?? (first ? Math.round((parseDays(to) - parseDays(from)) * 1440) : (outcome === 'done' ? 0 : null)),
    firstTime: first, lastTime: last, well, cluster, field,
    damaged: outcome === 'damaged', seconds,
    outputs: {
      export: outcome === 'done' || outcome === 'damaged' || outcome === 'skipped'
        ? `${folder}${(last || '').replace(' ', '_').replace(/:/g, '-')}_ЗАРЕЛ_${field}-${cluster}-${well}.xml` : null,
      report: outcome === 'not-converted' ? null : `${source}.report.txt`,
      log: `${source}.log`,
    },
  });
}
// Field 7: cluster 12, four wells, a month each, one after another with gaps and overlaps.
const wells = [
  { field: '7', cluster: '12', well: '345', dir: 'Южное/куст 12' },
  { field: '7', cluster: '12', well: '346', dir: 'Южное/куст 12' },
  { field: '7', cluster: '12', well: '1201', dir: 'Южное/куст 12' },
  { field: '7', cluster: '14', well: '88', dir: 'Южное/куст 14' },
  { field: '55', cluster: '43', well: '5594', dir: 'Северное/куст 43' },
  { field: '55', cluster: '43', well: '5595', dir: 'Северное/куст 43' },
  { field: '55', cluster: '44', well: '17', dir: 'Северное/куст 44' },
  { field: '3', cluster: '1', well: '2', dir: 'Западное' },
  { field: '3', cluster: '1', well: '9', dir: 'Западное' },
];
// [well index, first day, last day, outcome]
const periods = [
  [0, 0, 30], [0, 30, 61], [0, 75, 105], [0, 100, 130, 'damaged'], [0, 130, 160],
  [1, 0, 45], [1, 45, 90], [1, 90, 135], [1, 135, 180, 'skipped'],
  [2, 10, 40], [2, 60, 90], [2, 120, 150],
  [3, 0, 180],
  [4, 20, 50], [4, 50, 80, 'damaged'], [4, 78, 110], [4, 110, 140], [4, 140, 170, 'skipped'],
  [5, 0, 30], [5, 0, 30], [5, 30, 60],
  [6, 100, 102], [6, 104, 106], [6, 150, 181],
  [7, 0, 60], [7, 70, 120], [7, 125, 179],
  [8, 5, 35], [8, 40, 75, 'damaged'],
];
let n = 0;
for (const [w, from, to, outcome = 'done'] of periods) {
  const s = wells[w];
  n += 1;
  row(`${s.dir}/скв ${s.well} ${pad(n)}.htr`, {
    outcome, exitCode: outcome === 'damaged' ? 1 : 0, well: s.well, cluster: s.cluster, field: s.field,
    from: [from, 6], to: [to, 5.5], seconds: outcome === 'skipped' ? 0 : 0.3 + (n % 7) * 0.11,
    cause: outcome === 'damaged' ? 'История прочитана не полностью: H.parhist: записей в файле 250, сохранено 200; метка времени 4294967295 за пределами любой даты в записи 230' : null,
  });
}
row('Южное/куст 12/скв 346 пусто.htr', { outcome: 'failed', exitCode: -4,
  cause: 'Причина: распаковка архива «Южное/куст 12/скв 346 пусто.htr»: неизвестный формат архива' });
row('Северное/куст 43/5594 обрезан.htr', { outcome: 'failed', exitCode: -4,
  cause: 'Причина: распаковка архива «Северное/куст 43/5594 обрезан.htr»: архив поврежден' });
row('Северное/куст 44/база.his', { outcome: 'failed', exitCode: -7,
  cause: 'Причина: открытие базы данных «Северное/куст 44/база.his»: файл не является базой данных' });
row('Западное/скв 9 диск.his', { outcome: 'failed', exitCode: -13, well: '9', cluster: '1', field: '3',
  cause: 'Причина: запись файла экспорта: на диске нет свободного места' });
row('Западное/зависший.htr', { outcome: 'timeout', exitCode: null,
  cause: 'преобразование не закончилось за 7200 с и было остановлено' });
row('Южное/куст 14/скв 88 окно.his', { outcome: 'done', exitCode: 0, well: '88', cluster: '14', field: '7' });
row('Южное/СКВ 345.HTR', { outcome: 'not-converted', exitCode: null,
  cause: 'расширение отличается от .htr только регистром букв: переименуйте файл в .htr' });
row('Северное/5595.His', { outcome: 'not-converted', exitCode: null,
  cause: 'расширение отличается от .his только регистром букв: переименуйте файл в .his' });
row('Западное/</script><script>document.title="взлом"</script>\u2028\u2029.htr', {
  outcome: 'failed', exitCode: -4, cause: 'Причина: </script><!-- «\u2028» архив поврежден' });
row('Западное/скв 2 добавка.htr', { outcome: 'done', exitCode: 0, well: '2', cluster: '1', field: '3',
  from: [58, 0], to: [72, 12] });
row('Южное/куст 12/скв 1201 повтор.htr', { outcome: 'damaged', exitCode: 1, well: '1201', cluster: '12',
  field: '7', from: [85, 0], to: [125, 0],
  cause: 'История прочитана не полностью: H.sethist: файл обрывается внутри записи 12' });
row('Северное/куст 43/5595 сбой.his', { outcome: 'failed', exitCode: -13, well: '5595', cluster: '43',
  field: '55', from: [60, 0], to: [70, 0], cause: 'Причина: запись файла экспорта: доступ запрещен' });
rows.sort((a, b) => (a.source < b.source ? -1 : a.source > b.source ? 1 : 0));
process.stdout.write(JSON.stringify({ version: 1, generated: '2027-01-04T10:00:00', rows }, null, 1) + '\n');
