// What the page says beside the history: a message under the toolbar, the banner over the
// page, the ending of the viewer.
import { ViewerGone } from './api.js';
import { $ } from './dom.js';

export function showMessage(text, info = false) {
  const m = $('message');
  m.textContent = text;
  m.className = info ? 'info' : '';
  m.hidden = !text;
}

// A failed request's reason; a viewer that has ended says so in its banner already.
export function failed(e) {
  if (!(e instanceof ViewerGone)) showMessage(e.message);
}

export function showBanner(text) {
  const b = $('banner');
  b.textContent = text;
  b.hidden = false;
}

// The viewer has ended: the page says so and takes no more input.
export function showEnded(text = 'Программа просмотра завершена: страница больше не обновляется. ' +
                                 'Чтобы продолжить, запустите histview снова.') {
  showBanner(text);
  $('preparing').hidden = true;
  document.body.classList.remove('preparing');
  document.body.classList.add('ended');
  for (const b of document.querySelectorAll('button, input, select')) b.disabled = true;
}
