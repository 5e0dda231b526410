#include "histview/store/reduce.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

namespace histconv::view {
namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();

struct Data {
  std::vector<int64_t> times;
  std::vector<double> a, b;
};

// n rows one minute apart, with random spikes, and the second series partly empty.
Data MakeData(size_t n, unsigned seed) {
  Data d;
  std::mt19937 rng(seed);
  std::normal_distribution<double> noise(0, 1);
  for (size_t i = 0; i < n; ++i) {
    d.times.push_back(1'000'000 + 60 * static_cast<int64_t>(i));
    double v = std::sin(i * 0.001) * 10 + noise(rng);
    if (rng() % 997 == 0) v += (rng() % 2 ? 1000 : -1000);   // a one-row spike
    d.a.push_back(v);
    d.b.push_back(i % 7 == 0 ? kNaN : -v);
  }
  return d;
}

TEST(ReduceMinMax, EveryExtremeOfEveryPixelSurvivesAndPointsAreBounded) {
  const Data d = MakeData(100'000, 7);
  struct Case { size_t begin, end; int pixels; };
  for (const Case c : {Case{0, 100'000, 800}, Case{12'345, 67'890, 333}, Case{5, 99'000, 1},
                       Case{50'000, 52'000, 999}, Case{0, 100'000, 20000}}) {
    SCOPED_TRACE(testing::Message() << c.begin << ".." << c.end << " / " << c.pixels);
    const int64_t from = d.times[c.begin], to = d.times[c.end - 1];
    Reduction r = ReduceMinMax(d.times, c.begin, c.end, {&d.a, &d.b}, from, to, c.pixels);
    ASSERT_LE(r.x.size(), 2u * static_cast<size_t>(c.pixels));
    ASSERT_TRUE(std::is_sorted(r.x.begin(), r.x.end()));
    ASSERT_EQ(r.y[0].size(), r.x.size());
    // For every pixel bucket, the rows' minimum and maximum are among the points of that
    // bucket, and nothing from outside the window appears.
    const double width = (static_cast<double>(to - from) + 1) / c.pixels;
    auto bucketOf = [&](int64_t t) {
      return std::min<int64_t>(static_cast<int64_t>((t - from) / width), c.pixels - 1);
    };
    std::map<int64_t, std::pair<double, double>> expected, got;
    for (size_t i = c.begin; i < c.end; ++i) {
      auto [it, fresh] = expected.try_emplace(bucketOf(d.times[i]), d.a[i], d.a[i]);
      it->second.first = std::min(it->second.first, d.a[i]);
      it->second.second = std::max(it->second.second, d.a[i]);
    }
    for (size_t k = 0; k < r.x.size(); ++k) {
      ASSERT_GE(r.x[k], from);
      ASSERT_LE(r.x[k], to);
      auto [it, fresh] = got.try_emplace(bucketOf(r.x[k]), r.y[0][k], r.y[0][k]);
      it->second.first = std::min(it->second.first, r.y[0][k]);
      it->second.second = std::max(it->second.second, r.y[0][k]);
    }
    ASSERT_EQ(got.size(), expected.size());
    for (const auto& [bucket, mm] : expected) {
      ASSERT_EQ(got[bucket], mm) << "bucket " << bucket;
    }
    // The whole window's extremes of the series with gaps, too.
    double lo = INFINITY, hi = -INFINITY, rlo = INFINITY, rhi = -INFINITY;
    for (size_t i = c.begin; i < c.end; ++i) {
      if (!std::isnan(d.b[i])) lo = std::min(lo, d.b[i]), hi = std::max(hi, d.b[i]);
    }
    for (double v : r.y[1]) {
      if (!std::isnan(v)) rlo = std::min(rlo, v), rhi = std::max(rhi, v);
    }
    EXPECT_EQ(rlo, lo);
    EXPECT_EQ(rhi, hi);
  }
}

// Buckets of many summary blocks have their inner bounds on block bounds, each within half
// a block of the bound of equal time; they still hold every row of the window once, and
// their points are their first and last rows with their exact extremes. Windows of fewer
// rows per bucket keep the bounds of equal time (the test above).
TEST(ReduceMinMax, LongBucketsMoveTheirBoundsToSummaryBlocks) {
  const Data d = MakeData(400'000, 11);
  struct Case { size_t begin, end; int pixels; size_t align; };
  for (const Case c : {Case{0, 400'000, 700, 64}, Case{333, 399'000, 1300, 1}, Case{7, 390'001, 46, 1024},
                       Case{12'345, 212'345, 50, 64}, Case{100, 400'000, 3, 16'384}}) {
    SCOPED_TRACE(testing::Message() << c.begin << ".." << c.end << " / " << c.pixels);
    const int64_t from = d.times[c.begin], to = d.times[c.end - 1];
    const Reduction r = ReduceMinMax(d.times, c.begin, c.end, {&d.a}, from, to, c.pixels);
    ASSERT_TRUE(r.reduced);
    const double width = (static_cast<double>(to - from) + 1) / c.pixels;
    // The row of a time (one a minute), and the first row of each bucket of equal time.
    auto row = [&](int64_t t) { return static_cast<size_t>((t - d.times[0]) / 60); };
    std::vector<size_t> exact;
    for (int b = 1; b < c.pixels; ++b) {
      const int64_t t = from + static_cast<int64_t>(std::ceil(b * width));
      exact.push_back(static_cast<size_t>(
          std::lower_bound(d.times.begin() + c.begin, d.times.begin() + c.end, t) - d.times.begin()));
    }
    // With alignment every bucket has two points; read the buckets back from them.
    size_t next = c.begin;
    for (size_t k = 0; k < r.x.size(); k += 2) {
      const size_t first = row(r.x[k]);
      ASSERT_EQ(first, next);
      ASSERT_LT(k + 1, r.x.size());
      const size_t last = row(r.x[k + 1]);
      ASSERT_GT(last, first);
      if (first != c.begin) {
        ASSERT_EQ(first % c.align, 0u) << first;
        const auto near = std::min_element(exact.begin(), exact.end(), [&](size_t a, size_t b) {
          return std::max(a, first) - std::min(a, first) < std::max(b, first) - std::min(b, first);
        });
        ASSERT_LE(std::max(*near, first) - std::min(*near, first), c.align / 2) << first;
      }
      const auto lo = std::min_element(d.a.begin() + first, d.a.begin() + last + 1);
      const auto hi = std::max_element(d.a.begin() + first, d.a.begin() + last + 1);
      ASSERT_EQ(r.y[0][k], *lo) << first;
      ASSERT_EQ(r.y[0][k + 1], *hi) << first;
      next = last + 1;
    }
    ASSERT_EQ(next, c.end);
  }
}

TEST(ReduceMinMax, SmallWindowsComeBackUnchanged) {
  const Data d = MakeData(10, 1);
  Reduction r = ReduceMinMax(d.times, 4, 7, {&d.a, &d.b}, d.times[4], d.times[6], 1000);
  EXPECT_FALSE(r.reduced);
  EXPECT_EQ(r.x, std::vector<int64_t>(d.times.begin() + 4, d.times.begin() + 7));
  EXPECT_EQ(r.y[0], std::vector<double>(d.a.begin() + 4, d.a.begin() + 7));
  // Exactly 2 * pixels rows: still the rows themselves; one more is reduced.
  EXPECT_FALSE(ReduceMinMax(d.times, 0, 4, {&d.a}, d.times[0], d.times[3], 2).reduced);
  Reduction more = ReduceMinMax(d.times, 0, 5, {&d.a}, d.times[0], d.times[4], 2);
  EXPECT_TRUE(more.reduced);
  EXPECT_LE(more.x.size(), 4u);
}

TEST(ReduceMinMax, EmptyWindowAndColumnsWithoutNumbers) {
  const Data d = MakeData(100, 2);
  EXPECT_TRUE(ReduceMinMax(d.times, 10, 10, {&d.a}, d.times[10], d.times[10], 10).x.empty());
  const std::vector<double> empty(100, kNaN);
  Reduction r = ReduceMinMax(d.times, 0, 100, {&empty}, d.times[0], d.times[99], 10);
  ASSERT_FALSE(r.x.empty());
  for (double v : r.y[0]) EXPECT_TRUE(std::isnan(v));
}

}  // namespace
}  // namespace histconv::view
