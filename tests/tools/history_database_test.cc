// make_his's database writer: the benchmarks, the fuzz corpora and the bundled sample rely on
// what it documents (the settings snapshot, the export list led by iPump, one record a
// minute, the same file for the same seed).
#include "histgen/history_database.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/sqlite.h"
#include "support/db_rows.h"
#include "support/file_bytes.h"
#include "support/test_env.h"

namespace histconv::histgen {
namespace {

using Rows = std::vector<std::vector<std::string>>;

DatabaseOptions Small(const std::string& out) {
  DatabaseOptions o;
  o.out = out;
  o.rows = 30;
  o.params = 8;
  o.exported = 3;
  o.seed = 5;
  o.version = 150300000;
  return o;
}

TEST(HistoryDatabase, HoldsTheDocumentedRecordsSnapshotAndExportList) {
  testing::TempDir dir;
  testing::TestEnv env;
  const DatabaseOptions o = Small(dir.File("m.his"));
  WriteHistoryDatabase(o, env);

  sql::Connection c(o.out, sql::Connection::Mode::kReadOnly);
  EXPECT_EQ(testing::TextRows(c, "SELECT count(*), min(DTime), max(DTime), min(p1), max(p1) "
                                 "FROM params"),
            (Rows{{"30", "2016.10.25 00:00:00", "2016.10.25 00:29:00", "150300000",
                   "150300000"}}));
  // The last settings row: well 1234, cluster 56, field 7.
  EXPECT_EQ(testing::TextRows(c, "SELECT p1, p3, p4 FROM settings ORDER BY ID DESC LIMIT 1"),
            (Rows{{"1234", "56", "7"}}));
  // Five settings items, then the exported parameters, iPump first and never "Version".
  const Rows ormelia = testing::TextRows(c, "SELECT Name, dic, id_dictionary FROM ormelia ORDER BY ID");
  ASSERT_EQ(ormelia.size(), 5u + 3u);
  for (size_t i = 0; i < 5; ++i) EXPECT_EQ(ormelia[i][1], "0");
  EXPECT_EQ(ormelia[5][0], "iPump");
  for (size_t i = 5; i < ormelia.size(); ++i) {
    EXPECT_EQ(ormelia[i][1], "1");
    EXPECT_NE(ormelia[i][2], "1") << "Version is not exported";
  }
  EXPECT_EQ(testing::Scalar(c, "SELECT count(*) FROM chart"), "0") << "no charts unless asked";
}

TEST(HistoryDatabase, SameSeedGivesTheSameFileAndChartsAreAddedOnRequest) {
  testing::TempDir dir;
  testing::TestEnv env;
  DatabaseOptions o = Small(dir.File("a.his"));
  WriteHistoryDatabase(o, env);
  o.out = dir.File("b.his");
  WriteHistoryDatabase(o, env);
  o.out = dir.File("c.his");
  o.seed = 6;
  WriteHistoryDatabase(o, env);
  const std::string a = testing::ReadFileBytes(dir.File("a.his"));
  EXPECT_FALSE(a.empty());
  EXPECT_TRUE(a == testing::ReadFileBytes(dir.File("b.his")));
  EXPECT_FALSE(a == testing::ReadFileBytes(dir.File("c.his")));

  o.out = dir.File("charts.his");
  o.charts = true;
  WriteHistoryDatabase(o, env);
  sql::Connection c(o.out, sql::Connection::Mode::kReadOnly);
  EXPECT_EQ(testing::TextRows(c, "SELECT id_chart_list, id_dictionary FROM chart ORDER BY rowid"),
            (Rows{{"1", "2"}, {"1", "3"}, {"1", "4"}, {"1", "5"}}));
  EXPECT_EQ(testing::Scalar(c, "SELECT count(*) FROM bookmarks"), "6");
}

// tools/README.md gives the command that made examples/sample.his: the same options write
// the same cells into every table.
TEST(HistoryDatabase, BundledSampleIsWhatItsDocumentedCommandWrites) {
  testing::TempDir dir;
  testing::TestEnv env;
  DatabaseOptions o;   // --rows 2880 --params 40 --exported 12 --seed 1
  o.out = dir.File("sample.his");
  WriteHistoryDatabase(o, env);

  const std::string sample = std::string(HISTCONV_SOURCE_DIR) + "/examples/sample.his";
  sql::Connection c(sample, sql::Connection::Mode::kReadOnly);
  const Rows tables = testing::TextRows(c, "SELECT name FROM sqlite_master WHERE type = 'table' "
                                           "ORDER BY name");
  ASSERT_GE(tables.size(), 20u);
  for (const auto& table : tables) {
    EXPECT_EQ(testing::TableRows(o.out, table[0]), testing::TableRows(sample, table[0])) << table[0];
  }
}

}  // namespace
}  // namespace histconv::histgen
