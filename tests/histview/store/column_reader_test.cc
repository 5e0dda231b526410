#include "histview/store/column_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "support/viewer_column_files.h"
#include "histview/store/reduce.h"
#include "histview/store/time_index.h"
#include "support/test_env.h"

namespace histconv::view {
namespace {

using testing::kNaN;
using testing::SameValue;
using testing::WriteColumn;

// Values with runs without numbers longer than a block, single spikes and a slow wave.
std::vector<double> MakeValues(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<double> v(n);
  for (size_t i = 0; i < n; ++i) {
    v[i] = std::sin(static_cast<double>(i) * 1e-4) * 100 + static_cast<double>(rng() % 1000) / 16;
    if (rng() % 3000 == 0) v[i] = (rng() % 2) ? 1e300 : -1e300;
  }
  for (size_t start = 5000; start + 1500 < n; start += 20'000) {
    for (size_t i = start; i < start + 1500; ++i) v[i] = kNaN;
  }
  return v;
}

// All the buckets of a chart asked at once give what each bucket asked alone gives from
// the rows: buckets of one row, empty ones, ones on block bounds of every level and ones
// across them, few buckets over the whole column and many close together.
TEST(ViewerColumnReader, AllBucketsAtOnceEqualTheRows) {
  histconv::testing::TempDir dir;
  Env& env = Env::Default();
  const size_t n = 300'001;
  const std::vector<double> values = MakeValues(n, 3);
  auto file = WriteColumn(env, dir.File("c"), values);
  std::mt19937 rng(9);
  std::vector<std::vector<size_t>> edgeLists = {
      {0, n}, {0, 1}, {n - 1, n}, {5, 5, 6}, {0, 64, 1024, 16384, 262144, n},
      {63, 65, 1023, 1025, 16383, 16385, 262143, 262145}};
  for (const size_t step : {size_t{1}, size_t{7}, size_t{64}, size_t{231}, size_t{4096}}) {
    std::vector<size_t> edges;
    for (size_t e = rng() % 100; e <= n; e += step) edges.push_back(e);
    edgeLists.push_back(edges);
  }
  for (int k = 0; k < 20; ++k) {
    std::vector<size_t> edges(2 + rng() % 3000);
    for (size_t& e : edges) e = rng() % (n + 1);
    std::sort(edges.begin(), edges.end());
    edgeLists.push_back(edges);
  }
  for (const std::vector<size_t>& edges : edgeLists) {
    SCOPED_TRACE(std::to_string(edges.size()) + " edges from " + std::to_string(edges[0]));
    ColumnReader reader(file);
    const std::vector<Extremes> got = reader.Ranges(edges);
    ASSERT_EQ(got.size(), edges.size() - 1);
    for (size_t b = 0; b + 1 < edges.size(); ++b) {
      Extremes want;
      for (size_t i = edges[b]; i < edges[b + 1]; ++i) want.Add(values[i]);
      ASSERT_TRUE(SameValue(got[b].min, want.min) && SameValue(got[b].max, want.max))
          << "bucket " << edges[b] << " .. " << edges[b + 1];
    }
  }
}

// Charts drawn from an index file and column files equal the charts drawn from the same
// rows in memory, with pixel edges falling exactly on the index's chunk bounds and on the
// summary's block bounds of each level (and one row beside them), for an index whose
// chunks are of the usual size and one whose chunks grew past a small cap on its first
// times. A chart of the whole history reads each file in few joined reads.
TEST(ViewerColumnReader, ChartsFromTheFilesEqualChartsFromMemory) {
  histconv::testing::TempDir dir;
  Env& env = Env::Default();
  const size_t n = 300'000;
  // One row a second: a window of pixels * w seconds puts a pixel edge every w rows.
  std::vector<int64_t> times(n), rowids(n);
  for (size_t i = 0; i < n; ++i) {
    times[i] = 1'000'000 + static_cast<int64_t>(i);
    rowids[i] = static_cast<int64_t>(i) + 1;
  }
  const std::vector<double> a = MakeValues(n, 21), b = MakeValues(n, 22);
  auto fa = WriteColumn(env, dir.File("a"), a), fb = WriteColumn(env, dir.File("b"), b);
  for (const size_t maxFirsts : {IndexFile::kMaxFirsts, size_t{16}}) {
    IndexFileWriter writer(env, dir.File("index" + std::to_string(maxFirsts)), maxFirsts);
    for (size_t i = 0; i < n; ++i) writer.Add({times[i], rowids[i]});
    const TimeIndex index(writer.Finish(), true);
    struct Case { size_t begin; int64_t width; int pixels; };
    for (const Case c : {Case{0, 64, 1300}, Case{4096, 256, 1000}, Case{12'288, 1024, 250},
                         Case{0, 16384, 18}, Case{4095, 256, 900}, Case{4097, 64, 1300},
                         Case{65'536, 4096, 7}, Case{1000, 1, 1300}}) {
      SCOPED_TRACE(std::to_string(maxFirsts) + ": " + std::to_string(c.begin) + " by " +
                   std::to_string(c.width) + " x " + std::to_string(c.pixels));
      const int64_t from = times[c.begin];
      const int64_t to = from + c.width * c.pixels - 1;
      const auto [begin, end] = Range(index, Window{from, to});
      ASSERT_EQ(begin, c.begin);
      ASSERT_EQ(end, std::min(n, c.begin + static_cast<size_t>(c.width * c.pixels)));
      const Reduction want = ReduceMinMax(times, begin, end, {&a, &b}, from, to, c.pixels);
      ColumnReader ra(fa), rb(fb);
      const Reduction got = ReduceSeries(index, begin, end, {&ra, &rb}, from, to, c.pixels);
      ASSERT_EQ(got.reduced, want.reduced);
      ASSERT_EQ(got.x, want.x);
      for (size_t k = 0; k < 2; ++k) {
        ASSERT_EQ(got.y[k].size(), want.y[k].size());
        for (size_t i = 0; i < got.y[k].size(); ++i) {
          ASSERT_TRUE(SameValue(got.y[k][i], want.y[k][i])) << "series " << k << ", point " << i;
        }
      }
    }
    // The whole history at a screen's width: the pieces lie a few hundred bytes apart, so
    // each file takes about one read per kMaxRead bytes, not one per pixel.
    const int64_t from = times.front(), to = times.back();
    const Reduction want = ReduceMinMax(times, 0, n, {&a}, from, to, 1300);
    ColumnReader ra(fa);
    const Reduction got = ReduceSeries(index, 0, n, {&ra}, from, to, 1300);
    ASSERT_EQ(got.x, want.x);
    ASSERT_EQ(got.y[0].size(), want.y[0].size());
    for (size_t i = 0; i < got.y[0].size(); ++i) ASSERT_TRUE(SameValue(got.y[0][i], want.y[0][i])) << i;
    const uint64_t fileBytes = ColumnFileBytes(n);
    EXPECT_LE(ra.LastReads(), 2 * (fileBytes / ColumnReader::kMaxRead + 2)) << fileBytes;
    // Buckets of many summary blocks read the summary and no row but at the window's ends.
    ColumnReader wide(fa);
    const Reduction few = ReduceSeries(index, 0, n, {&wide}, from, to, 100);
    const Reduction fewWant = ReduceMinMax(times, 0, n, {&a}, from, to, 100);
    ASSERT_EQ(few.x, fewWant.x);
    for (size_t i = 0; i < few.y[0].size(); ++i) ASSERT_TRUE(SameValue(few.y[0][i], fewWant.y[0][i])) << i;
    EXPECT_LE(wide.LastReads(), 4u);
  }
}

}  // namespace
}  // namespace histconv::view
