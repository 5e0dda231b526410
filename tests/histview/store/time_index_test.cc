#include "histview/store/time_index.h"

#include <gtest/gtest.h>

#include <climits>
#include <random>

#include "common/error.h"
#include "histview/store/column_cache.h"
#include "histview/store/column_reader.h"
#include "histview/store/tables.h"
#include "support/viewer_tiny_history.h"
#include "support/test_env.h"
#include "text/path_style.h"

namespace histconv::view {
namespace {

constexpr int64_t kFirst = 17099 * 86400;   // 2016.10.25 00:00:00

class ViewerTimeIndex : public ::testing::Test {
 protected:
  void SetUp() override { testing::MakeTinyHistory(path); }
  ParamsIndex Read(const std::vector<int64_t>& preload, uint64_t budget = 1 << 20) {
    sql::Connection db = OpenHistory(path, sql::Connection::Access::kScan);
    cache.Clear();
    cache.SetBudget(budget);
    return ReadParamsIndex(db, preload, &cache, [this](uint64_t done, uint64_t total) {
      progress.emplace_back(done, total);
    });
  }
  // The values of a column the pass wrote into the cache.
  std::vector<double> Written(int64_t id) {
    auto c = cache.Lookup("params", {id})[0];
    if (!c) return {};
    return ColumnReader(c).Values(0, c->Rows());
  }
  histconv::testing::TempDir dir;
  std::string path = dir.File("h.his");
  ColumnCache cache{Env::Default(), path, dir.path() + kPathSeparator};
  std::vector<std::pair<uint64_t, uint64_t>> progress;
};

TEST_F(ViewerTimeIndex, RowsInTimeOrderWithTheirMarkersAndThePreloadedColumns) {
  ParamsIndex p = Read({2, 3});
  EXPECT_EQ(p.index.Times(0, p.index.size()), (std::vector<int64_t>{kFirst, kFirst + 60, kFirst + 120, kFirst + 180,
                                                 kFirst + 240, kFirst + 300}));
  EXPECT_EQ(p.index.Rowids(0, p.index.size()), (std::vector<int64_t>{1, 2, 3, 4, 5, 6}));
  EXPECT_TRUE(p.index.RowidOrder());
  EXPECT_EQ(p.unreadableTimes, 0);
  ASSERT_EQ(p.markers.size(), 2u);
  EXPECT_EQ(p.markers[0].time, kFirst + 120);
  EXPECT_EQ(p.markers[0].event, 2);
  EXPECT_EQ(p.markers[1].defense, 7);
  EXPECT_EQ(p.loadedIds, (std::vector<int64_t>{2, 3}));
  EXPECT_EQ(Written(2), (std::vector<double>{10.5, 11, 12, 13, 14, 15}));
  EXPECT_EQ(Written(3), (std::vector<double>{380, 381, 382, 383, 384, 385}));
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.back(), std::make_pair(uint64_t{6}, uint64_t{6})) << "the pass ends at its total";
  EXPECT_EQ(Whole(p.index)->from, kFirst);
  EXPECT_EQ(Whole(p.index)->to, kFirst + 300);

  // Windows as ranges of rows: bounds included, a window between rows is empty.
  struct Case { int64_t from, to; size_t begin, end; };
  for (const Case& c : {Case{kFirst, kFirst + 300, 0, 6}, Case{kFirst + 60, kFirst + 120, 1, 3},
                        Case{kFirst + 61, kFirst + 119, 2, 2}, Case{kFirst - 60, kFirst, 0, 1},
                        Case{kFirst + 301, kFirst + 900, 6, 6}}) {
    EXPECT_EQ(Range(p.index, Window{c.from, c.to}), std::make_pair(c.begin, c.end))
        << c.from - kFirst << " .. " << c.to - kFirst;
  }
}

TEST_F(ViewerTimeIndex, RowsOutOfTimeOrderAndRowsWithoutATime) {
  sql::Connection(path).Exec(
      "UPDATE params SET DTime = '2016.10.25 00:10:00' WHERE ID = 3;"   // the marker's row
      "UPDATE params SET DTime = '2016.10.24 23:59:00' WHERE ID = 6;"
      "UPDATE params SET DTime = 'broken' WHERE ID = 2;"
      "UPDATE params SET DTime = '2016.10.25 00:03:00' WHERE ID = 1;");   // the same as row 4
  ParamsIndex p = Read({2});
  EXPECT_EQ(p.unreadableTimes, 1);
  EXPECT_FALSE(p.index.RowidOrder());
  EXPECT_EQ(p.index.Times(0, p.index.size()),
            (std::vector<int64_t>{kFirst - 60, kFirst + 180, kFirst + 180, kFirst + 240, kFirst + 600}));
  EXPECT_EQ(p.index.Rowids(0, p.index.size()), (std::vector<int64_t>{6, 1, 4, 5, 3})) << "equal times keep row order";
  // The column read on the way is in row order: it is not kept, and is written in time order
  // when first asked for.
  EXPECT_TRUE(p.loadedIds.empty());
  EXPECT_EQ(cache.Size(), 0u);
  auto c = cache.Columns("params", p.index, {2})[0];
  EXPECT_EQ(ColumnReader(c).Values(0, 5), (std::vector<double>{15, 10.5, 13, 14, 12}));
  ASSERT_EQ(p.markers.size(), 2u);
  EXPECT_EQ(p.markers[0].defense, 7);
  EXPECT_EQ(p.markers[1].time, kFirst + 600);
}

TEST_F(ViewerTimeIndex, PreloadsOnlyTheColumnsTheBudgetHolds) {
  const uint64_t column = ColumnFileBytes(6);
  EXPECT_EQ(Read({3, 2, 1}, column * 2 + column - 1).loadedIds, (std::vector<int64_t>{3, 2}));
  EXPECT_EQ(cache.Size(), 2u);
  EXPECT_TRUE(Read({3, 2, 1}, column - 1).loadedIds.empty());
  EXPECT_EQ(cache.Size(), 0u);
}

TEST_F(ViewerTimeIndex, ATableWithoutTheColumnsOfTheIndexIsNoHistory) {
  sql::Connection(path).Exec("ALTER TABLE params DROP COLUMN ID_Defenses;");
  try {
    Read({});
    FAIL();
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "в таблице params нет столбца ID_Defenses");
  }
}

TEST_F(ViewerTimeIndex, TheErrorHistoryHasItsOwnIndex) {
  sql::Connection db(path);
  {
    sql::Connection reader = OpenHistory(path, sql::Connection::Access::kAny);
    EXPECT_FALSE(ReadErrorHistoryIndex(reader)) << "no erhist table";
  }
  db.Exec("CREATE TABLE erhist (\"ID\" INTEGER PRIMARY KEY AUTOINCREMENT ,\"DTime\" TEXT, p2 REAL);");
  {
    sql::Connection reader = OpenHistory(path, sql::Connection::Access::kAny);
    EXPECT_FALSE(ReadErrorHistoryIndex(reader)) << "no rows";
  }
  db.Exec("INSERT INTO erhist (DTime, p2) VALUES ('2016.10.25 00:02:30', 1), ('x', 2),"
          "('2016.10.25 00:01:30', 3), ('2016.10.25 00:04:30', 4);");
  sql::Connection reader = OpenHistory(path, sql::Connection::Access::kAny);
  std::optional<TimeIndex> e = ReadErrorHistoryIndex(reader);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->Times(0, e->size()), (std::vector<int64_t>{kFirst + 90, kFirst + 150, kFirst + 270}));
  EXPECT_EQ(e->Rowids(0, e->size()), (std::vector<int64_t>{3, 1, 4}));
  EXPECT_FALSE(e->RowidOrder());
}

// An index in a file, longer than the chunks its cache holds, answers as the same index in
// memory: ranges of windows, searches from any row, slices of times and row ids.
TEST(ViewerTimeIndexFile, AnswersAsTheIndexInMemory) {
  histconv::testing::TempDir dir;
  const size_t n = IndexFile::kChunk * (IndexFile::kCachedChunks + 9) + 123;
  std::vector<int64_t> times, rowids;
  std::mt19937 rng(3);
  int64_t t = 1000;
  IndexFileWriter writer(Env::Default(), dir.File("index"));
  for (size_t i = 0; i < n; ++i) {
    t += (rng() % 3 == 0) ? 0 : static_cast<int64_t>(rng() % 100);   // equal times and gaps
    times.push_back(t);
    rowids.push_back(static_cast<int64_t>(i * 2 + 1));
    writer.Add({t, rowids.back()});
  }
  const TimeIndex file(writer.Finish(), true);
  const TimeIndex memory(times, rowids, true);
  ASSERT_EQ(file.size(), n);
  EXPECT_EQ(Whole(file)->from, Whole(memory)->from);
  EXPECT_EQ(Whole(file)->to, Whole(memory)->to);
  for (int k = 0; k < 3000; ++k) {
    const int64_t a = 900 + static_cast<int64_t>(rng() % static_cast<uint64_t>(t - 800));
    const int64_t b = a + static_cast<int64_t>(rng() % 2 ? rng() % 100 : rng() % static_cast<uint64_t>(t));
    ASSERT_EQ(Range(file, Window{a, b}), Range(memory, Window{a, b})) << a << " .. " << b;
    const size_t lo = rng() % (n + 1);
    const size_t hi = lo + rng() % (n + 1 - lo);
    const size_t want = static_cast<size_t>(
        std::lower_bound(times.begin() + static_cast<std::ptrdiff_t>(lo),
                         times.begin() + static_cast<std::ptrdiff_t>(hi), a) - times.begin());
    ASSERT_EQ(file.LowerBound(a, lo, hi), want) << a << " in " << lo << " .. " << hi;
  }
  EXPECT_EQ(Range(file, Window{INT64_MIN, INT64_MAX}), std::make_pair(size_t{0}, n));
  for (const auto& [b, e] : std::vector<std::pair<size_t, size_t>>{{0, n}, {4095, 4097}, {n - 1, n}, {7, 7}}) {
    EXPECT_EQ(file.Times(b, e), memory.Times(b, e));
    EXPECT_EQ(file.Rowids(b, e), memory.Rowids(b, e));
  }
}

}  // namespace
}  // namespace histconv::view
