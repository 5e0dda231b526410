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
