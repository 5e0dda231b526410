// The visible window of the history and how it moves.

export const MIN_SPAN = 10;   // seconds: the narrowest window

// The window a move to [from, to] ends at: at least MIN_SPAN wide, at most the whole
// history, inside it, in whole seconds.
export function windowWithin(from, to, whole) {
  let span = Math.max(MIN_SPAN, to - from);
  span = Math.min(span, whole.to - whole.from);
  from = Math.round(Math.min(Math.max(from, whole.from), whole.to - span));
  return { from, to: Math.round(from + span) };
}

// The window of a history whose times run over `whole` ({from, to}). Every chart follows a
// move at once (moved(window)); the data of the window is asked for once the moves settle
// (settled(push), delay ms after the last one; push: a step the Back button returns from).
export class TimeWindow {
  constructor(whole, { moved, settled }) {
    this.whole = whole;
    this.current = null;   // {from, to}
    this.moved = moved;
    this.settled = settled;
    this.timer = null;
    this.pendingPush = false;
  }

  set(from, to, { push = true, delay = 0 } = {}) {
    this.current = windowWithin(from, to, this.whole);
    this.moved(this.current);
    this.pendingPush = this.pendingPush || push;
    clearTimeout(this.timer);
    return new Promise((resolve) => {
      this.timer = setTimeout(async () => {
        const pushed = this.pendingPush;
        this.pendingPush = false;
        await this.settled(pushed);
        resolve();
      }, delay);
    });
  }

  showWhole() { return this.set(this.whole.from, this.whole.to); }

  zoom(factor) {
    const { from, to } = this.current;
    const mid = (from + to) / 2;
    return this.set(mid - ((to - from) / 2) * factor, mid + ((to - from) / 2) * factor);
  }

  pan(share) {
    const { from, to } = this.current;
    const dt = (to - from) * share;
    return this.set(from + dt, to + dt);
  }

  // No data is asked for any more (the viewer has ended).
  stop() { clearTimeout(this.timer); }
}
