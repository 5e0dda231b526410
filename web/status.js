// The history's preparation (/api/status): its stage and progress until the history is ready.
import { $ } from './dom.js';
import { showBanner } from './notices.js';

const STATUS_MS = 250;   // how often the page asks how the history's preparation goes
const STAGES = ['unpacking', 'building', 'indexing'];

function countText(stage, done, total) {
  const n = (v) => v.toLocaleString('ru-RU');
  if (stage === 'unpacking') {
    const mb = (v) => (v / 1048576).toLocaleString('ru-RU', { minimumFractionDigits: 1, maximumFractionDigits: 1 });
    return total ? `${mb(done)} из ${mb(total)} МБ` : (done ? `${mb(done)} МБ` : '');
  }
  return total ? `${n(done)} из ${n(total)} записей` : (done ? `${n(done)} записей` : '');
}

// seen: {archive}: whether a stage of an archive (unpacking, building) was told before.
function showPreparation(s, seen) {
  document.body.classList.add('preparing');
  $('preparing').hidden = false;
  const share = s.total ? Math.min(1, s.done / s.total) : null;
  $('preparing-stage').textContent = share == null ? `${s.stageText}…`
    : `${s.stageText}: ${Math.floor(share * 100)} %`;
  const bar = $('preparing-bar');
  if (share == null) bar.removeAttribute('value'); else bar.value = share;
  $('preparing-count').textContent = countText(s.stage, s.done, s.total);
  const at = STAGES.indexOf(s.stage);
  for (const li of document.querySelectorAll('#preparing-steps li')) {
    const i = STAGES.indexOf(li.dataset.stage);
    li.className = i === at ? 'current' : (at >= 0 && i < at ? 'done' : '');
  }
  // A history from a database has no unpacking nor building of its own.
  if (s.stage === 'indexing' && !seen.archive) {
    for (const li of document.querySelectorAll('#preparing-steps li')) li.hidden = li.dataset.stage !== 'indexing';
  }
  if (s.stage === 'unpacking' || s.stage === 'building') seen.archive = true;
}

// Asks how the preparation goes until the history is ready (true) or has failed (false).
export async function waitUntilReady(api) {
  const seen = { archive: false };
  for (;;) {
    const s = await api.ask('/api/status');
    if (s.ready) {
      document.body.classList.remove('preparing');
      $('preparing').hidden = true;
      return true;
    }
    if (s.stage === 'failed') {
      document.body.classList.remove('preparing');
      document.body.classList.add('failed');
      $('preparing').hidden = true;
      showBanner(`История не открыта: ${s.failure}`);
      return false;
    }
    showPreparation(s, seen);
    await new Promise((r) => setTimeout(r, STATUS_MS));
  }
}
