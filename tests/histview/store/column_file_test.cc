#include "histview/store/column_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <random>

#include "common/error.h"
#include "support/viewer_column_files.h"
#include "histview/store/column_reader.h"
#include "histview/store/index_file.h"
#include "histview/store/reduce.h"
#include "support/test_env.h"

namespace histconv::view {
namespace {

using testing::kNaN;
using testing::SameValue;
using testing::WriteColumn;

// Values with runs without numbers (longer than a block, so that whole summary blocks are
// empty), single spikes, and equal neighbours.
std::vector<double> MakeValues(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<double> v(n);
  for (size_t i = 0; i < n; ++i) {
    v[i] = static_cast<double>(static_cast<int>(rng() % 2001) - 1000) / 8;
    if (rng() % 5000 == 0) v[i] = (rng() % 2) ? 1e300 : -1e300;
  }
  for (size_t start = 3000; start + 700 < n; start += 9000) {
    for (size_t i = start; i < start + 700; ++i) v[i] = kNaN;
  }
  for (size_t i = 0; i < n; i += 97) v[i] = kNaN;
  return v;
}

// The extremes of any range, taken from the summary's levels and the rows at its edges,
// equal those of the rows themselves: at sizes on and around every block bound, and over
// ranges that start and end on, just before and just after block bounds of each level.
TEST(ViewerColumnFile, ExtremesOfEveryRangeEqualThoseOfTheRows) {
  histconv::testing::TempDir dir;
  Env& env = Env::Default();
  for (const size_t n : {size_t{0}, size_t{1}, size_t{63}, size_t{64}, size_t{65}, size_t{1024},
                         size_t{1025}, size_t{300'001}}) {
    SCOPED_TRACE(n);
    const std::vector<double> values = MakeValues(n, static_cast<unsigned>(n));
    auto file = WriteColumn(env, dir.File("c" + std::to_string(n)), values);
    ASSERT_EQ(file->Rows(), n);
    ColumnReader reader(file);
    std::vector<size_t> bounds = {0, n};
    for (int level = 0; level < 4; ++level) {
      for (size_t b = SummaryBlockRows(level); b <= n; b += SummaryBlockRows(level) * 7) {
        for (size_t d : {b - 1, b, b + 1}) {
          if (d <= n) bounds.push_back(d);
        }
      }
    }
    std::mt19937 rng(1);
    for (int k = 0; k < 200 && n > 0; ++k) bounds.push_back(rng() % (n + 1));
    for (int k = 0; k < 3000; ++k) {
      size_t a = bounds[rng() % bounds.size()], b = bounds[rng() % bounds.size()];
      if (a > b) std::swap(a, b);
      Extremes want;
      for (size_t i = a; i < b; ++i) want.Add(values[i]);
      const Extremes got = reader.Range(a, b);
      ASSERT_TRUE(SameValue(got.min, want.min) && SameValue(got.max, want.max))
          << a << " .. " << b << ": " << got.min << " " << got.max << " against " << want.min
          << " " << want.max;
    }
    const std::vector<double> all = reader.Values(0, n);
    ASSERT_EQ(all.size(), n);
    for (size_t i = 0; i < n; ++i) ASSERT_TRUE(SameValue(all[i], values[i])) << i;
  }
}

// A chart reduced from the column's file is the chart reduced from the rows in memory, for
// the whole history and windows of every width, at widths from one pixel to a wide screen.
TEST(ViewerColumnFile, ReductionFromTheFileEqualsTheReductionOfTheRows) {
  histconv::testing::TempDir dir;
  Env& env = Env::Default();
  const size_t n = 200'000;
  std::vector<int64_t> times;
  std::mt19937 rng(5);
  int64_t t = 1'000'000;
  for (size_t i = 0; i < n; ++i) {
    times.push_back(t);
    t += (rng() % 50 == 0) ? static_cast<int64_t>(rng() % 5000) : 60 * (rng() % 2);   // gaps, equal times
  }
  const std::vector<double> a = MakeValues(n, 11), b = MakeValues(n, 12);
  auto fa = WriteColumn(env, dir.File("a"), a), fb = WriteColumn(env, dir.File("b"), b);
  struct Case { size_t begin, end; int pixels; };
  for (const Case c : {Case{0, n, 1300}, Case{0, n, 1}, Case{0, n, 4096}, Case{0, n, 7},
                       Case{12'345, 98'765, 1300}, Case{100, 2700, 1300}, Case{5000, 5001, 100},
                       Case{70'000, 70'000 + 2600, 1300}, Case{70'000, 70'000 + 2601, 1300}}) {
    SCOPED_TRACE(std::to_string(c.begin) + " .. " + std::to_string(c.end) + " at " +
                 std::to_string(c.pixels));
    const int64_t from = times[c.begin], to = times[c.end - 1] + 17;
    const Reduction want = ReduceMinMax(times, c.begin, c.end, {&a, &b}, from, to, c.pixels);
    ColumnReader ra(fa), rb(fb);
    const Reduction got = ReduceSeries(MemoryTimes(times), c.begin, c.end, {&ra, &rb},
                                       from, to, c.pixels);
    ASSERT_EQ(got.x, want.x);
    ASSERT_EQ(got.reduced, want.reduced);
    for (size_t k = 0; k < 2; ++k) {
      ASSERT_EQ(got.y[k].size(), want.y[k].size());
      for (size_t i = 0; i < got.y[k].size(); ++i) {
        ASSERT_TRUE(SameValue(got.y[k][i], want.y[k][i])) << "series " << k << ", point " << i;
      }
    }
  }
}

TEST(ViewerColumnFile, TheFilesGoWithTheLastHolder) {
  histconv::testing::TempDir dir;
  Env& env = Env::Default();
  const std::string stem = dir.File("c");
  auto file = WriteColumn(env, stem, {1, 2, 3});
  {
    ColumnReader reader(file);
    file.reset();
    EXPECT_TRUE(env.FileExists(stem + ".values")) << "a reader still holds the column";
    EXPECT_EQ(reader.Values(1, 3), (std::vector<double>{2, 3}));
  }
  EXPECT_FALSE(env.FileExists(stem + ".values"));
  EXPECT_FALSE(env.FileExists(stem + ".summary"));
}


// The files of a folder that is missing cannot be made or opened: every one of them fails
// with a Russian cause, the same words as the rest of the system uses, and no text of the C
// library (English on most machines).
TEST(ViewerColumnFile, FilesThatCannotBeMadeOrOpenedSayWhyInRussian) {
  histconv::testing::TempDir dir;
  Env& env = Env::Default();
  const std::string missing = dir.File("нет") + "/c";
  const std::function<void()> attempts[] = {
      [&] { ColumnFileWriter writer(env, missing); },
      [&] { ColumnReader reader(std::make_shared<ColumnFile>(env, missing, 3)); },
      [&] { IndexFileWriter writer(env, missing); },
      [&] { IndexFile index(env, missing, 1, 1, {0}); },
  };
  for (const auto& attempt : attempts) {
    try {
      attempt();
      ADD_FAILURE() << "no failure";
    } catch (const Error& e) {
      const std::string text = e.what();
      EXPECT_NE(text.find("временной папке просмотра"), std::string::npos) << text;
      EXPECT_NE(text.find("файл или папка не найдены"), std::string::npos) << text;
      EXPECT_EQ(text.find("No such file"), std::string::npos) << text;
    }
  }
}

}  // namespace
}  // namespace histconv::view
