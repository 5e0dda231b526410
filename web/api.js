// The viewer's interface: its JSON answers, asked for with the page's token, and whether the
// viewer still runs.

const POLL_MS = 3000;   // how often the page checks that the viewer still runs

// Thrown once the viewer has ended: callers let it pass silently, the banner says it all.
export class ViewerGone extends Error {}

export class Api {
  constructor(token) {
    this.token = token;
    this.ended = false;
    this.endings = [];
    this.poll = null;
  }

  // f(text) is called once the viewer has ended: found gone (text undefined) or told to end
  // with end(text).
  onEnd(f) { this.endings.push(f); }

  async ask(path, params = {}, method = 'GET') {
    if (this.ended) throw new ViewerGone();
    let res;
    try {
      res = await fetch(this.address(path, params), { method, cache: 'no-store' });
    } catch (e) {
      this.end();
      throw new ViewerGone();
    }
    let body = null;
    try { body = await res.json(); } catch (e) { /* not JSON */ }
    if (!res.ok) throw new Error((body && body.error) || `${res.status} ${res.statusText}`);
    return body;
  }

  // The address of a request with its token, for a link the browser follows itself.
  address(path, params = {}) {
    return `${path}?${new URLSearchParams({ ...params, token: this.token })}`;
  }

  end(text) {
    if (this.ended) return;
    this.ended = true;
    clearInterval(this.poll);
    for (const f of this.endings) f(text);
  }

  // A cheap request now and then (one of the page's own files): a viewer that has ended shows
  // its banner even when nobody touches the page.
  watch() {
    this.poll = setInterval(async () => {
      if (this.ended) return;
      try {
        await fetch('app.css', { cache: 'no-store' });
      } catch (e) {
        this.end();
      }
    }, POLL_MS);
  }
}
