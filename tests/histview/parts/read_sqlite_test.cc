#include "histview/parts/read_sqlite.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/error.h"
#include "db/sqlite.h"
#include "support/test_env.h"
#include "histview/parts/grid.h"

namespace histconv {
namespace {

using Texts = std::vector<std::string>;

// All cells of a grid, row by row.
std::vector<Texts> Cells(const Grid& grid) {
  std::vector<Texts> rows;
  for (int r = 0; r < grid.RowCount(); ++r) {
    Texts row;
    for (int c = 0; c < grid.ColumnCount(); ++c) row.push_back(grid.Cell(c, r));
    rows.push_back(row);
  }
  return rows;
}

class ReadSqliteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    db_ = dir_.File("view.his");
    sql::Connection c(db_);
    c.Exec(
        "CREATE TABLE t (\"ID\" INTEGER PRIMARY KEY, \"DTime\" TEXT, \"v\" REAL, \"n\" INTEGER);"
        "INSERT INTO t VALUES (1, '2016.10.25 10:00:00', 2.5, NULL),"
        "(2, '2016.10.25 10:05:00', 0.1, -7), (3, '', 3, 42);"
        "CREATE TABLE empty_t (\"a\" INTEGER, \"b\" TEXT);");
    // A table of the history layout: 30 columns c0 .. c29.
    std::string wide = "CREATE TABLE wide (";
    std::string row1 = "INSERT INTO wide VALUES (", row2 = "(";
    for (int i = 0; i < 30; ++i) {
      wide += (i ? ", c" : "c") + std::to_string(i) + " INTEGER";
      row1 += (i ? ", " : "") + std::to_string(i);
      row2 += (i ? ", " : "") + std::to_string(100 + i);
    }
    c.Exec(wide + "); CREATE TABLE wide_empty AS SELECT * FROM wide WHERE 0;");
    c.Exec(row1 + ")," + row2 + ");");
    reader_.SetDataGridView(grid_);
  }

  testing::TempDir dir_;
  std::string db_;
  Grid grid_;
  ReadSqlite reader_;
};

TEST_F(ReadSqliteTest, ChosenColumnsInTheOrderNamed) {
  EXPECT_EQ(reader_.Reader(db_, "t", Texts{"n", "ID", "v"}), 0);
  EXPECT_EQ(grid_.ColumnCount(), 3);
  EXPECT_EQ(Cells(grid_), (std::vector<Texts>{{"", "1", "2.5"}, {"-7", "2", "0.1"},
                                              {"42", "3", "3"}}));
}

TEST_F(ReadSqliteTest, AllColumnsReplaceEarlierRows) {
  grid_.SetColumnCount(1);
  grid_.SetRowCount(5);
  grid_.SetCell(0, 4, "old");
  EXPECT_EQ(reader_.Reader(db_, "t"), 0);
  EXPECT_EQ(grid_.ColumnCount(), 4);
  ASSERT_EQ(grid_.RowCount(), 3);
  EXPECT_EQ(Cells(grid_)[0], (Texts{"1", "2016.10.25 10:00:00", "2.5", ""}));
  EXPECT_EQ(Cells(grid_)[2], (Texts{"3", "", "3", "42"}));

  EXPECT_EQ(reader_.Reader(db_, "empty_t"), 0);
  EXPECT_EQ(grid_.RowCount(), 0);
  EXPECT_EQ(grid_.ColumnCount(), 2);
  EXPECT_EQ(reader_.Reader(db_, "empty_t", Texts{"b"}), 0);
  EXPECT_EQ(grid_.RowCount(), 0);
  EXPECT_EQ(grid_.ColumnCount(), 1);
}

TEST_F(ReadSqliteTest, HistoryLayoutLoaderAddsTwoRowsAndNames29Columns) {
  Grid other;
  reader_.Reader(db_, "wide", other);
  EXPECT_EQ(grid_.ColumnCount(), 0);   // the stored grid is not touched
  ASSERT_EQ(other.ColumnCount(), 30);
  ASSERT_EQ(other.RowCount(), 4);
  EXPECT_EQ(other.Cell(29, 0), "29");
  EXPECT_EQ(other.Cell(0, 1), "100");
  for (int r : {2, 3}) {
    for (int c = 0; c < 30; ++c) EXPECT_EQ(other.Cell(c, r), "") << r << "," << c;
  }
  reader_.SetDataGridView(other);
  Texts names = reader_.GetFieldsName();
  ASSERT_EQ(names.size(), 30u);
  const auto& want = ReadSqlite::HistoryColumnNames();
  for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(names[i], want[i]) << i;
  EXPECT_EQ(names[0], "DT");
  EXPECT_EQ(names[28], "IoutC");
  EXPECT_EQ(names[29], "");
  EXPECT_EQ(other.Column(0).header_text, "");   // names, not header texts

  // An empty table leaves exactly two empty rows, whatever the grid held before.
  reader_.Reader(db_, "wide_empty", other);
  EXPECT_EQ(other.RowCount(), 2);
  for (int c = 0; c < 30; ++c) EXPECT_EQ(other.Cell(c, 0), "");
}

TEST_F(ReadSqliteTest, HeaderTextsSortingAndWidths) {
  reader_.Reader(db_, "t");
  EXPECT_EQ(reader_.SetFieldsName(Texts{"a", "b", "c", "d", "e"}), -1);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(grid_.Column(i).header_text, "");
    EXPECT_TRUE(grid_.Column(i).sortable);
  }
  EXPECT_EQ(reader_.SetFieldsName(Texts{"Номер", "Время"}), 0);
  EXPECT_EQ(grid_.Column(0).header_text, "Номер");
  EXPECT_EQ(grid_.Column(1).header_text, "Время");
  EXPECT_FALSE(grid_.Column(1).sortable);
  EXPECT_EQ(grid_.Column(2).header_text, "");
  EXPECT_TRUE(grid_.Column(2).sortable);
  EXPECT_EQ(reader_.SetFieldsDefault(), 0);
  for (int i = 0; i < 4; ++i) EXPECT_FALSE(grid_.Column(i).sortable);

  reader_.SetWidthFields({40, 50});
  EXPECT_EQ(grid_.Column(1).width, 50u);
  grid_.Column(3).width = 77;
  EXPECT_EQ(reader_.GetWidthFields(), (std::vector<uint32_t>{40, 50, 100, 77}));
  EXPECT_THROW(reader_.SetWidthFields({1, 2, 3, 4, 5}), Error);
  EXPECT_EQ(grid_.Column(0).width, 40u);
  EXPECT_EQ(reader_.GetWidthFields().size(), 4u);
}

TEST_F(ReadSqliteTest, GetDataAndCount) {
  DataTable table = ReadSqlite::GetData(db_, "SELECT ID, v AS value FROM t ORDER BY ID DESC");
  EXPECT_EQ(table.columns, (Texts{"ID", "value"}));
  EXPECT_EQ(table.rows, (std::vector<Texts>{{"3", "3"}, {"2", "0.1"}, {"1", "2.5"}}));

  // A query that cannot run gives an empty table; one that fails on its third row the
  // two rows before it.
  DataTable none = ReadSqlite::GetData(db_, "SELECT * FROM no_such_table");
  EXPECT_TRUE(none.columns.empty());
  EXPECT_TRUE(none.rows.empty());
  DataTable partial = ReadSqlite::GetData(
      db_, "SELECT CASE WHEN ID < 3 THEN ID ELSE abs(-9223372036854775807 - 1) END FROM t "
           "ORDER BY ID");
  EXPECT_EQ(partial.rows, (std::vector<Texts>{{"1"}, {"2"}}));

  sql::Connection c(db_);
  EXPECT_EQ(ReadSqlite::Count(c, "SELECT * FROM t WHERE n IS NOT NULL"), 2);
  EXPECT_EQ(ReadSqlite::Count(c, "SELECT * FROM empty_t"), 0);
  EXPECT_THROW(ReadSqlite::Count(c, "SELECT * FROM no_such_table"), sql::SqlError);
  EXPECT_EQ(ReadSqlite::Count(c, "SELECT 1"), 1);   // the connection stays usable
}

// Bad input: each case fails clearly, leaves the grid as it was and harms no table.
TEST_F(ReadSqliteTest, BadInput) {
  reader_.Reader(db_, "t");
  const auto before = Cells(grid_);
  const std::string missing = dir_.File("missing.his");

  EXPECT_THROW(reader_.Reader(missing, "t"), sql::SqlError);
  EXPECT_FALSE(std::filesystem::exists(missing));   // no empty database left behind
  EXPECT_THROW(ReadSqlite::GetData(missing, "SELECT 1"), sql::SqlError);
  EXPECT_FALSE(std::filesystem::exists(missing));
  EXPECT_THROW(reader_.Reader(db_, "no_such_table"), sql::SqlError);
  EXPECT_THROW(reader_.Reader(db_, "t", Texts{"ID", "no_such_column"}), sql::SqlError);
  // Names are identifiers only: these name no table or column and run nothing else.
  EXPECT_THROW(reader_.Reader(db_, "t; DROP TABLE t; --"), sql::SqlError);
  EXPECT_THROW(reader_.Reader(db_, "t", Texts{"ID\" FROM t; DROP TABLE t; --"}), sql::SqlError);
  EXPECT_THROW(reader_.Reader(db_, "t", Texts{}), Error);
  Grid narrow;
  EXPECT_THROW(reader_.Reader(db_, "t", narrow), Error);   // fewer than 29 columns
  EXPECT_EQ(narrow.ColumnCount(), 0);
  EXPECT_EQ(Cells(grid_), before);

  DataTable table = ReadSqlite::GetData(db_, "SELECT count(*) FROM t");
  EXPECT_EQ(table.rows, (std::vector<Texts>{{"3"}}));

  ReadSqlite no_grid;
  EXPECT_THROW(no_grid.Reader(db_, "t"), Error);
  EXPECT_THROW(no_grid.GetFieldsName(), Error);
}

TEST_F(ReadSqliteTest, ReadFailureKeepsTheRowsLoadedSoFar) {
  // A view whose third row fails to compute: the first two rows stay in the grid.
  {
    sql::Connection c(db_);
    c.Exec("CREATE VIEW bad AS SELECT CASE WHEN ID < 3 THEN ID "
           "ELSE abs(-9223372036854775807 - 1) END AS x FROM t ORDER BY ID;");
  }
  EXPECT_THROW(reader_.Reader(db_, "bad"), sql::SqlError);
  EXPECT_EQ(Cells(grid_), (std::vector<Texts>{{"1"}, {"2"}}));
}

}  // namespace
}  // namespace histconv
