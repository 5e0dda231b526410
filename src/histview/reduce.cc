#include "histview/reduce.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "histview/request_deadline.h"

namespace histconv::view {

Reduction ReduceSeries(const SeriesTimes& times, size_t begin, size_t end,
                       const std::vector<SeriesValues*>& series, int64_t from, int64_t to,
                       int pixels) {
  Reduction out;
  out.y.resize(series.size());
  if (end <= begin) return out;
  const size_t rows = end - begin;
  const size_t limit = 2 * static_cast<size_t>(std::max(pixels, 1));
  if (rows <= limit) {
    out.x = times.Times(begin, end);
    for (size_t k = 0; k < series.size(); ++k) out.y[k] = series[k]->Values(begin, end);
    return out;
  }
  out.reduced = true;
  out.x.reserve(limit);
  for (auto& y : out.y) y.reserve(limit);
  const double span = static_cast<double>(to - from) + 1.0;
  const double width = span / pixels;
  size_t i = begin;
  DeadlineTicker deadline(64);
  while (i < end) {
    deadline.Tick();
    // The bucket of row i and the rows that share it: those before the first row at or
    // after the bucket's end (the last bucket takes every row left).
    const int64_t first = times.Time(i);
    const int64_t bucket = std::clamp<int64_t>(
        static_cast<int64_t>(static_cast<double>(first - from) / width), 0, pixels - 1);
    const int64_t bucketEnd = from + static_cast<int64_t>(std::ceil((bucket + 1) * width));
    size_t j = end;
    if (bucket != pixels - 1) j = times.LowerBound(bucketEnd, i + 1, end);
    if (j == i + 1) {
      out.x.push_back(first);
      for (size_t k = 0; k < series.size(); ++k) out.y[k].push_back(series[k]->Values(i, j)[0]);
    } else {
      out.x.push_back(first);
      out.x.push_back(times.Time(j - 1));
      for (size_t k = 0; k < series.size(); ++k) {
        const Extremes e = series[k]->Range(i, j);
        out.y[k].push_back(e.min);
        out.y[k].push_back(e.max);
      }
    }
    i = j;
  }
  return out;
}

Reduction ReduceMinMax(const std::vector<int64_t>& times, size_t begin, size_t end,
                       const std::vector<const std::vector<double>*>& series, int64_t from,
                       int64_t to, int pixels) {
  std::vector<std::unique_ptr<MemorySeries>> held;
  std::vector<SeriesValues*> views;
  for (const auto* values : series) {
    held.push_back(std::make_unique<MemorySeries>(*values));
    views.push_back(held.back().get());
  }
  return ReduceSeries(MemoryTimes(times), begin, end, views, from, to, pixels);
}

}  // namespace histconv::view
