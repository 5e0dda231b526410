// Times as the page writes them.
//
// Times are the station's own clock as the history stores it: whole seconds counted as if the
// clock were UTC, so every text is made with the UTC getters (and uPlot places its ticks in
// UTC). The browser's time zone never shifts them.

const MONTHS = ['янв', 'фев', 'мар', 'апр', 'май', 'июн', 'июл', 'авг', 'сен', 'окт', 'ноя', 'дек'];

function pad(n) { return String(n).padStart(2, '0'); }

function clock(t) {
  const d = new Date(t * 1000);
  return { Y: d.getUTCFullYear(), M: d.getUTCMonth(), D: d.getUTCDate(), h: d.getUTCHours(),
           m: d.getUTCMinutes(), s: d.getUTCSeconds() };
}

export function dateText(t) { const c = clock(t); return `${pad(c.D)}.${pad(c.M + 1)}.${c.Y}`; }

// dd.MM.yyyy HH:mm:ss, 24-hour, the station's time as stored.
export function timeText(t) {
  const c = clock(t);
  return `${dateText(t)} ${pad(c.h)}:${pad(c.m)}:${pad(c.s)}`;
}

// The labels of the time axis at the times `splits`, `step` seconds apart: the unit of the
// step decides the form; a date goes under the first tick and under every tick where the day
// changes.
export function axisTexts(splits, step) {
  let previous = null;
  return splits.map((t, i) => {
    if (t == null) return null;
    const c = clock(t);
    let text;
    if (step >= 28 * 86400) {
      text = c.M === 0 || i === 0 ? `${MONTHS[c.M]} ${c.Y}` : MONTHS[c.M];
    } else if (step >= 86400) {
      text = i === 0 || (previous && previous.Y !== c.Y) ? dateText(t) : `${pad(c.D)}.${pad(c.M + 1)}`;
    } else {
      text = step >= 60 ? `${pad(c.h)}:${pad(c.m)}` : `${pad(c.h)}:${pad(c.m)}:${pad(c.s)}`;
      if (i === 0 || (previous && (previous.D !== c.D || previous.M !== c.M))) text += `\n${dateText(t)}`;
    }
    previous = c;
    return text;
  });
}
