// What the chart reducer reads of a series: the values of a range of rows, or only their
// extremes. A series may sit in memory or in a file of the scratch folder whose summary
// gives the extremes of a long range from a few entries.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

namespace histconv::view {

// The minimum and the maximum of the numbers of some rows; NaN (both) when there is none.
struct Extremes {
  double min = std::numeric_limits<double>::quiet_NaN();
  double max = std::numeric_limits<double>::quiet_NaN();

  void Add(double value) {
    if (std::isnan(value)) return;
    if (std::isnan(min) || value < min) min = value;
    if (std::isnan(max) || value > max) max = value;
  }
  void Add(const Extremes& other) {
    Add(other.min);
    Add(other.max);
  }
};

class SeriesValues {
 public:
  virtual ~SeriesValues() = default;
  // The values of the rows [begin, end), NaN where a row holds no number.
  virtual std::vector<double> Values(size_t begin, size_t end) = 0;
  // The extremes of the rows [begin, end).
  virtual Extremes Range(size_t begin, size_t end) = 0;
  // The extremes of the rows of every bucket [edges[k], edges[k + 1]) of a chart (edges
  // ascending): a series in a file plans the reads of the whole chart at once.
  virtual std::vector<Extremes> Ranges(const std::vector<size_t>& edges) {
    std::vector<Extremes> out;
    for (size_t k = 0; k + 1 < edges.size(); ++k) out.push_back(Range(edges[k], edges[k + 1]));
    return out;
  }
};

// A series held in memory (windows read from the table, tests).
class MemorySeries : public SeriesValues {
 public:
  explicit MemorySeries(const std::vector<double>& values) : values_(values) {}
  std::vector<double> Values(size_t begin, size_t end) override {
    return {values_.begin() + static_cast<std::ptrdiff_t>(begin),
            values_.begin() + static_cast<std::ptrdiff_t>(end)};
  }
  Extremes Range(size_t begin, size_t end) override {
    Extremes e;
    for (size_t i = begin; i < end; ++i) e.Add(values_[i]);
    return e;
  }

 private:
  const std::vector<double>& values_;
};

// The times of a series' rows, ascending.
class SeriesTimes {
 public:
  virtual ~SeriesTimes() = default;
  virtual size_t size() const = 0;
  virtual int64_t Time(size_t i) const = 0;
  // The times of the rows [begin, end).
  virtual std::vector<int64_t> Times(size_t begin, size_t end) const = 0;
  // The first row of [lo, hi) at or after t; hi when there is none.
  virtual size_t LowerBound(int64_t t, size_t lo, size_t hi) const = 0;
};

class MemoryTimes : public SeriesTimes {
 public:
  explicit MemoryTimes(const std::vector<int64_t>& times) : times_(times) {}
  size_t size() const override { return times_.size(); }
  int64_t Time(size_t i) const override { return times_[i]; }
  std::vector<int64_t> Times(size_t begin, size_t end) const override {
    return {times_.begin() + static_cast<std::ptrdiff_t>(begin),
            times_.begin() + static_cast<std::ptrdiff_t>(end)};
  }
  size_t LowerBound(int64_t t, size_t lo, size_t hi) const override {
    return static_cast<size_t>(std::lower_bound(times_.begin() + static_cast<std::ptrdiff_t>(lo),
                                                times_.begin() + static_cast<std::ptrdiff_t>(hi), t) -
                               times_.begin());
  }

 private:
  const std::vector<int64_t>& times_;
};

}  // namespace histconv::view
