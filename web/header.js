// The header: the history's source and facts, and the import's warnings about it.
import { $ } from './dom.js';
import { showMessage } from './notices.js';
import { timeText } from './time_text.js';

export function renderHeader(meta) {
  const h = meta.header;
  $('source').textContent = h.source || '';
  const facts = [
    ['Скважина', h.well], ['Куст', h.cluster], ['Месторождение', h.field],
    ['Версия КСУ', h.version], ['Начало', h.from != null ? timeText(h.from) : null],
    ['Конец', h.to != null ? timeText(h.to) : null], ['Записей', h.records],
  ];
  const dl = $('facts');
  dl.innerHTML = '';
  for (const [k, v] of facts) {
    const div = document.createElement('div');
    const dt = document.createElement('dt');
    const dd = document.createElement('dd');
    dt.textContent = k;
    dd.textContent = v == null ? '—' : String(v);
    div.append(dt, dd);
    dl.append(div);
  }
  if (meta.problems && meta.problems.length) showMessage(meta.problems.join('\n'), true);
}
