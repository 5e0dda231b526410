// The texts of parameters and their values.

export function numberText(v) {
  if (v == null || Number.isNaN(v)) return '—';
  return String(Math.round(v * 1e6) / 1e6);
}

// A parameter's value with its units, as the legend shows it.
export function valueText(item, v) {
  return v == null ? '—' : `${numberText(v)}${item.units ? ' ' + item.units : ''}`;
}

export function seriesLabel(item) {
  return item.units ? `${item.title}, ${item.units}` : item.title;
}

// A count in Russian: the noun in the form its number asks for ("1 запись", "3 записи",
// "11 записей", "21 запись"), the rule of the programs' own texts (src/text/count_text.h).
// forms: the noun for 1, for 2 to 4, for 5 and more.
export function countedNoun(count, [one, few, many]) {
  const lastTwo = Math.abs(count) % 100;
  const last = lastTwo % 10;
  if (lastTwo >= 11 && lastTwo <= 14) return many;
  if (last === 1) return one;
  return last >= 2 && last <= 4 ? few : many;
}

export const RECORDS = ['запись', 'записи', 'записей'];

export function recordsText(count) { return `${count} ${countedNoun(count, RECORDS)}`; }
