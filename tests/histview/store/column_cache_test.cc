#include "histview/store/column_cache.h"

#include <gtest/gtest.h>

#include <cmath>

#include "histview/store/column_reader.h"
#include "histview/store/tables.h"
#include "support/viewer_tiny_history.h"
#include "support/test_env.h"
#include "text/path_style.h"

namespace histconv::view {
namespace {

// NaN as a marker that compares equal to itself.
std::vector<double> Marked(std::vector<double> v) {
  for (double& x : v) {
    if (std::isnan(x)) x = -999;
  }
  return v;
}

class ViewerColumnCache : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::MakeTinyHistory(path);
    sql::Connection(path).Exec(
        "UPDATE params SET p3 = 'n/a' WHERE ID = 4; UPDATE params SET p2 = NULL WHERE ID = 5;");
  }
  ParamsIndex Index() {
    sql::Connection db = OpenHistory(path, sql::Connection::Access::kScan);
    return ReadParamsIndex(db, {}, nullptr);
  }
  ColumnCache Cache() { return ColumnCache(Env::Default(), path, dir.path() + kPathSeparator); }
  static std::vector<double> Values(const std::shared_ptr<const ColumnFile>& c) {
    return Marked(ColumnReader(c).Values(0, c->Rows()));
  }
  histconv::testing::TempDir dir;
  std::string path = dir.File("h.his");
};

// Whole columns written in one pass and windows read alone by row id agree, rows without a
// time (left out of the index) and rows out of time order included.
TEST_F(ViewerColumnCache, WindowsReadAloneAgreeWithTheLoadedColumns) {
  for (const bool shuffled : {false, true}) {
    SCOPED_TRACE(shuffled ? "rows out of time order" : "rows in time order");
    if (shuffled) {
      sql::Connection(path).Exec("UPDATE params SET DTime = 'broken' WHERE ID = 2;"
                                 "UPDATE params SET DTime = '2016.10.25 00:10:00' WHERE ID = 1;");
    }
    const ParamsIndex p = Index();
    ColumnCache cache = Cache();
    const std::vector<int64_t> ids = {3, 2};
    auto none = cache.Lookup("params", ids);
    ASSERT_TRUE(none[0] == nullptr && none[1] == nullptr);
    auto columns = cache.Columns("params", p.index, ids);
    EXPECT_EQ(cache.Size(), 2u);
    std::vector<std::vector<double>> whole = {Values(columns[0]), Values(columns[1])};
    if (shuffled) {
      // Times: row 1 at 00:10, row 2 without a time.
      EXPECT_EQ(whole[1], (std::vector<double>{12, 13, -999, 15, 10.5}));
    } else {
      EXPECT_EQ(whole[0], (std::vector<double>{380, 381, 382, -999, 384, 385}));
      EXPECT_EQ(whole[1], (std::vector<double>{10.5, 11, 12, 13, -999, 15}));
    }
    // Windows read alone, one column of them from the cache's file.
    for (size_t begin = 0; begin <= p.index.size(); ++begin) {
      for (size_t end = begin; end <= p.index.size(); ++end) {
        ColumnCache fresh = Cache();
        auto loaded = fresh.Lookup("params", ids);
        loaded[1] = columns[1];
        auto window = fresh.ReadWindow("params", p.index, ids, loaded, begin, end);
        ASSERT_EQ(window.size(), 2u);
        for (size_t k = 0; k < 2; ++k) {
          EXPECT_EQ(Marked(window[k]),
                    std::vector<double>(whole[k].begin() + static_cast<std::ptrdiff_t>(begin),
                                        whole[k].begin() + static_cast<std::ptrdiff_t>(end)))
              << begin << " .. " << end << ", column " << k;
        }
        EXPECT_EQ(fresh.Size(), 0u) << "a window read alone stays out of the cache";
      }
    }
    EXPECT_EQ(cache.Lookup("params", ids)[0], columns[0]) << "loaded once";
    EXPECT_EQ(cache.Lookup("erhist", ids)[0], nullptr) << "columns are per table";
  }
}

TEST_F(ViewerColumnCache, TheLeastRecentlyUsedColumnsGoWhenTheBudgetIsShort) {
  const ParamsIndex p = Index();
  ColumnCache cache = Cache();
  cache.Columns("params", p.index, {1});
  const uint64_t column = cache.Lookup("params", {1})[0]->Bytes();   // six rows and a summary
  cache.SetBudget(column * 2);
  cache.Columns("params", p.index, {2});
  EXPECT_EQ(cache.Size(), 2u);
  cache.Columns("params", p.index, {3});   // p1 was used longest ago
  EXPECT_EQ(cache.Size(), 2u);
  EXPECT_EQ(cache.Lookup("params", {1})[0], nullptr);
  cache.Lookup("params", {2});              // p2 is now newer than p3
  cache.Columns("params", p.index, {1});
  EXPECT_NE(cache.Lookup("params", {2})[0], nullptr);
  EXPECT_EQ(cache.Lookup("params", {3})[0], nullptr);
  // The columns just loaded stay even over the budget; the request holds its own references
  // to the others, which the cache lets go.
  cache.SetBudget(0);
  auto three = cache.Columns("params", p.index, {1, 2, 3});
  EXPECT_EQ(cache.Size(), 1u);
  EXPECT_NE(cache.Lookup("params", {3})[0], nullptr);
  EXPECT_EQ(Values(three[0])[5], 150401101);
  EXPECT_EQ(Values(three[1])[0], 10.5);
  EXPECT_EQ(Values(three[2])[5], 385);
  // The files of the columns let go are gone once no request holds them.
  three.clear();
  cache.Clear();
  for (const std::string& name : Env::Default().ListFiles(dir.path())) {
    EXPECT_EQ(name.find("params_"), std::string::npos) << name;
  }
}

// A clock set back interleaves, in time order, the rows of the two periods it parts: the
// ascending runs of row ids then reach from one period into the other. Reading the rows in
// time order steps over no more rows than it reads (the faults stepped over a whole period
// for every run, which on a long history never ended), and gives each position its row.
TEST(ViewerIndexedRows, RowsOfTwoInterleavedPeriodsAreReadWithoutSteppingOverAPeriod) {
  histconv::testing::TempDir dir;
  const std::string path = dir.File("t.db");
  constexpr int64_t kPeriod = 2000;
  sql::Connection(path).Exec(
      "CREATE TABLE t (x REAL); WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
      "WHERE i < " + std::to_string(2 * kPeriod) +
      ") INSERT INTO t (rowid, x) SELECT i, i * 10 FROM n;");
  std::vector<int64_t> times, inOrder, interleaved;
  for (int64_t k = 0; k < 2 * kPeriod; ++k) {
    times.push_back(k);
    inOrder.push_back(k + 1);
    interleaved.push_back(k % 2 == 0 ? k / 2 + 1 : kPeriod + k / 2 + 1);
  }
  // The statements' steps of the virtual machine, counted a hundred at a time.
  auto steps = [&](const std::vector<int64_t>& rowids) {
    sql::Connection db = OpenHistory(path, sql::Connection::Access::kScan);
    uint64_t count = 0;
    sqlite3_progress_handler(
        db.handle(), 100, [](void* c) { return ++*static_cast<uint64_t*>(c), 0; }, &count);
    const TimeIndex index(times, rowids, false);
    std::vector<double> got(rowids.size(), -1);
    ReadIndexedRows(db, "t", "x", index, 0, rowids.size(),
                    [&](size_t at, const sql::Statement& s) { got[at] = s.ColumnDouble(1); });
    for (size_t i = 0; i < rowids.size(); ++i) {
      EXPECT_EQ(got[i], static_cast<double>(rowids[i] * 10)) << "position " << i;
    }
    return count;
  };
  const uint64_t ordered = steps(inOrder);
  const uint64_t parted = steps(interleaved);
  EXPECT_LT(parted, 10 * ordered) << "in order: " << ordered << ", interleaved: " << parted;
}

}  // namespace
}  // namespace histconv::view
