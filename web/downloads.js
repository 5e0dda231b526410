// The files of the visible window the page downloads: its export and its CSV.
import { $ } from './dom.js';
import { failed, showMessage } from './notices.js';
import { timeText } from './time_text.js';

function download(host, href, name, text) {
  const a = document.createElement('a');
  a.href = href;
  a.download = name;
  a.textContent = text;
  host.append(a);
  a.click();
}

// The export XML and the report of the window w, as the converter writes them.
export async function exportWindow(api, w) {
  const button = $('export');
  button.disabled = true;
  showMessage('Экспорт окна…', true);
  try {
    const r = await api.ask('/api/export', { from: w.from, to: w.to }, 'POST');
    const host = $('downloads');
    host.innerHTML = '';
    for (const f of r.files) download(host, api.address('/api/download', { id: f.id }), f.name, f.name);
    showMessage(`Экспорт ${r.from} — ${r.to} готов.`, true);
  } catch (e) {
    failed(e);
  } finally {
    if (!api.ended) button.disabled = false;
  }
}

// The window's records of the charted parameters `keys` as CSV for a spreadsheet (the
// viewer writes it: semicolons, decimal commas, the station's time).
export function csvWindow(api, keys, w) {
  if (!keys.length) { showMessage('Нет параметров на графиках: выберите их кнопкой «Параметры…».'); return; }
  const host = $('downloads');
  host.innerHTML = '';
  download(host, api.address('/api/csv', { from: w.from, to: w.to, keys: keys.join(',') }), '',
           `CSV ${timeText(w.from)} — ${timeText(w.to)}`);
}
