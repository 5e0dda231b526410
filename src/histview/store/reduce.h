// The min/max reduction of the viewer's charts: a window of a time series is cut into one
// bucket per horizontal pixel, and each bucket keeps its minimum and its maximum, so that no
// peak is lost however long the window, and a chart never receives more points than it can
// show.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "histview/store/series_values.h"

namespace histconv::view {

struct Reduction {
  std::vector<int64_t> x;               // times, ascending
  std::vector<std::vector<double>> y;   // per series, one value per x (NaN: no value)
  bool reduced = false;                 // false: the rows themselves
};

// Reduces the rows [begin, end) of `times` (ascending) and of every series (aligned with
// `times`) over the window [from, to] to at most 2 * pixels points. Windows of no more than
// 2 * pixels rows come back unchanged. Otherwise the window is cut into `pixels` buckets of
// equal time; a bucket with rows gives two points, at its first and its last row's time:
// per series the minimum, then the maximum of its values (NaN values are left out; a
// bucket without numbers gives NaN). A bucket of one row gives that row. Buckets of many
// summary blocks (histview/store/column_file.h SummaryAlignment) have their inner bounds moved to
// the nearest block bound, by at most a sixteenth of a bucket: every row still counts in
// exactly one bucket, and the points stay at real rows' times.
Reduction ReduceSeries(const SeriesTimes& times, size_t begin, size_t end,
                       const std::vector<SeriesValues*>& series, int64_t from, int64_t to,
                       int pixels);

// ReduceSeries over series held in memory.
Reduction ReduceMinMax(const std::vector<int64_t>& times, size_t begin, size_t end,
                       const std::vector<const std::vector<double>*>& series, int64_t from,
                       int64_t to, int pixels);

}  // namespace histconv::view
