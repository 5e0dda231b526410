#include "histview/time_index.h"

#include <gtest/gtest.h>

#include "common/error.h"
#include "histview/tables.h"
#include "histview/tiny_history.h"
#include "support/test_env.h"

namespace histconv::view {
namespace {

constexpr int64_t kFirst = 17099 * 86400;   // 2016.10.25 00:00:00

class ViewerTimeIndex : public ::testing::Test {
 protected:
  void SetUp() override { testing::MakeTinyHistory(path); }
  ParamsIndex Read(const std::vector<int64_t>& preload, size_t budget = 1 << 20) {
    sql::Connection db = OpenHistory(path, sql::Connection::Access::kScan);
    return ReadParamsIndex(db, preload, budget);
  }
  histconv::testing::TempDir dir;
  std::string path = dir.File("h.his");
};

TEST_F(ViewerTimeIndex, RowsInTimeOrderWithTheirMarkersAndThePreloadedColumns) {
  ParamsIndex p = Read({2, 3});
  EXPECT_EQ(p.index.times, (std::vector<int64_t>{kFirst, kFirst + 60, kFirst + 120, kFirst + 180,
                                                 kFirst + 240, kFirst + 300}));
  EXPECT_EQ(p.index.rowids, (std::vector<int64_t>{1, 2, 3, 4, 5, 6}));
  EXPECT_TRUE(p.index.rowidOrder);
  EXPECT_EQ(p.unreadableTimes, 0);
  ASSERT_EQ(p.markers.size(), 2u);
  EXPECT_EQ(p.markers[0].time, kFirst + 120);
  EXPECT_EQ(p.markers[0].event, 2);
  EXPECT_EQ(p.markers[1].defense, 7);
  EXPECT_EQ(p.loadedIds, (std::vector<int64_t>{2, 3}));
  ASSERT_EQ(p.loaded.size(), 2u);
  EXPECT_EQ(p.loaded[0], (std::vector<double>{10.5, 11, 12, 13, 14, 15}));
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
  EXPECT_FALSE(p.index.rowidOrder);
  EXPECT_EQ(p.index.times,
            (std::vector<int64_t>{kFirst - 60, kFirst + 180, kFirst + 180, kFirst + 240, kFirst + 600}));
  EXPECT_EQ(p.index.rowids, (std::vector<int64_t>{6, 1, 4, 5, 3})) << "equal times keep row order";
  ASSERT_EQ(p.loaded.size(), 1u);
  EXPECT_EQ(p.loaded[0], (std::vector<double>{15, 10.5, 13, 14, 12}));
  ASSERT_EQ(p.markers.size(), 2u);
  EXPECT_EQ(p.markers[0].defense, 7);
  EXPECT_EQ(p.markers[1].time, kFirst + 600);
}

TEST_F(ViewerTimeIndex, PreloadsOnlyTheColumnsTheBudgetHolds) {
  // Six rows of doubles are 48 bytes a column.
  EXPECT_EQ(Read({3, 2, 1}, 48 * 2 + 47).loadedIds, (std::vector<int64_t>{3, 2}));
  EXPECT_TRUE(Read({3, 2, 1}, 47).loadedIds.empty());
  EXPECT_EQ(Read({}, 1 << 20).loaded.size(), 0u);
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
  EXPECT_EQ(e->times, (std::vector<int64_t>{kFirst + 90, kFirst + 150, kFirst + 270}));
  EXPECT_EQ(e->rowids, (std::vector<int64_t>{3, 1, 4}));
  EXPECT_FALSE(e->rowidOrder);
}

}  // namespace
}  // namespace histconv::view
