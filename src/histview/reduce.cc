#include "histview/reduce.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "histview/request_deadline.h"

namespace histconv::view {

Reduction ReduceMinMax(const std::vector<int64_t>& times, size_t begin, size_t end,
                       const std::vector<const std::vector<double>*>& series, int64_t from,
                       int64_t to, int pixels) {
  Reduction out;
  out.y.resize(series.size());
  if (end <= begin) return out;
  const size_t rows = end - begin;
  const size_t limit = 2 * static_cast<size_t>(std::max(pixels, 1));
  if (rows <= limit) {
    out.x.assign(times.begin() + static_cast<std::ptrdiff_t>(begin),
                 times.begin() + static_cast<std::ptrdiff_t>(end));
    for (size_t k = 0; k < series.size(); ++k) {
      out.y[k].assign(series[k]->begin() + static_cast<std::ptrdiff_t>(begin),
                      series[k]->begin() + static_cast<std::ptrdiff_t>(end));
    }
    return out;
  }
  out.reduced = true;
  out.x.reserve(limit);
  for (auto& y : out.y) y.reserve(limit);
  const double span = static_cast<double>(to - from) + 1.0;
  const double width = span / pixels;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  std::vector<double> lo(series.size()), hi(series.size());
  size_t i = begin;
  DeadlineTicker deadline(64);
  while (i < end) {
    deadline.Tick();
    // The bucket of row i and the rows that share it.
    const int64_t bucket = std::clamp<int64_t>(
        static_cast<int64_t>(static_cast<double>(times[i] - from) / width), 0, pixels - 1);
    const int64_t bucketEnd = from + static_cast<int64_t>(std::ceil((bucket + 1) * width));
    size_t j = i + 1;
    while (j < end && (bucket == pixels - 1 || times[j] < bucketEnd)) ++j;
    if (j == i + 1) {
      out.x.push_back(times[i]);
      for (size_t k = 0; k < series.size(); ++k) out.y[k].push_back((*series[k])[i]);
    } else {
      std::fill(lo.begin(), lo.end(), nan);
      std::fill(hi.begin(), hi.end(), nan);
      for (size_t k = 0; k < series.size(); ++k) {
        const double* v = series[k]->data();
        double l = nan, h = nan;
        for (size_t r = i; r < j; ++r) {
          const double value = v[r];
          if (std::isnan(value)) continue;
          if (std::isnan(l) || value < l) l = value;
          if (std::isnan(h) || value > h) h = value;
        }
        lo[k] = l;
        hi[k] = h;
      }
      out.x.push_back(times[i]);
      out.x.push_back(times[j - 1]);
      for (size_t k = 0; k < series.size(); ++k) {
        out.y[k].push_back(lo[k]);
        out.y[k].push_back(hi[k]);
      }
    }
    i = j;
  }
  return out;
}

}  // namespace histconv::view
