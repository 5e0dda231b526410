#include "histview/store/reduce.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "histview/store/column_file.h"
#include "histview/store/request_deadline.h"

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
  const double span = static_cast<double>(to - from) + 1.0;
  const double width = span / pixels;
  // The buckets' bounds first: bucket k holds the rows [edges[k], edges[k + 1]). Where the
  // buckets span many summary blocks, their inner bounds move to the nearest block bound
  // (a half rounds down), so that no row at an edge needs reading; a bucket left without
  // rows by that gives them to the next.
  const size_t align = SummaryAlignment(rows / static_cast<size_t>(pixels));
  auto aligned = [&](size_t j) {
    return align == 1 || j == end ? j : std::min(end, (j + align / 2 - 1) / align * align);
  };
  std::vector<size_t> edges{begin};
  edges.reserve(static_cast<size_t>(pixels) + 1);
  size_t i = begin;
  DeadlineTicker deadline(64);
  while (i < end) {
    deadline.Tick();
    // The bucket of row i and the rows that share it: those before the first row at or
    // after the bucket's end (the last bucket takes every row left).
    const int64_t bucket = std::clamp<int64_t>(
        static_cast<int64_t>(static_cast<double>(times.Time(i) - from) / width), 0, pixels - 1);
    const int64_t bucketEnd = from + static_cast<int64_t>(std::ceil((bucket + 1) * width));
    size_t j = end;
    if (bucket != pixels - 1) j = times.LowerBound(bucketEnd, i + 1, end);
    if (const size_t edge = aligned(j); edge > edges.back()) edges.push_back(edge);
    i = j;
  }
  // A bucket's points lie at its first and its last row.
  for (size_t k = 0; k + 1 < edges.size(); ++k) {
    out.x.push_back(times.Time(edges[k]));
    if (edges[k + 1] - edges[k] > 1) out.x.push_back(times.Time(edges[k + 1] - 1));
  }
  // Then every series' extremes of all the buckets at once: a bucket of one row gives
  // that row, a longer one its minimum and its maximum.
  for (size_t k = 0; k < series.size(); ++k) {
    RequestDeadline::Check();
    const std::vector<Extremes> extremes = series[k]->Ranges(edges);
    std::vector<double>& y = out.y[k];
    y.reserve(out.x.size());
    for (size_t b = 0; b < extremes.size(); ++b) {
      y.push_back(extremes[b].min);
      if (edges[b + 1] - edges[b] > 1) y.push_back(extremes[b].max);
    }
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
