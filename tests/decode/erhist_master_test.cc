/*
 * Runs ErhistMaster::FillErhist over rows written straight into params and erhistset and checks
 * the erhist table it builds. The merge takes a starting row from params and stores it as ID 0,
 * then copies the previous row forward for each change with one parameter column replaced,
 * numbering from 1. The starting row is stored on its own and the merged rows in one transaction,
 * so a failed merge loses only the latter. FillErhist returns 0 or -1, and _deleteFirstRow removes
 * row 0 afterwards.
 */
#include "decode/erhist_master.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

#include "support/erhist_fixture.h"

namespace histconv::testing {
namespace {

// The merge on its own, over erhistset rows written directly.
class ErhistMasterTest : public ErhistFixture {
 protected:
  void SetUp() override {
    ErhistFixture::SetUp();
    sql_.CreateTableErhistSet(*conn_);
  }
  // Binds all four values as texts, so a test can store a ParNum of "1.5" or a value of 3000
  // characters.
  void AddChange(int id, const std::string& time, const std::string& par_num,
                 const std::string& new_par) {
    sql_.DoSQL(*conn_, "INSERT INTO erhistset VALUES (?,?,?,?);", {std::to_string(id), time,
                                                                  par_num, new_par});
  }
  int32_t Fill() { return ErhistMaster(trace_).FillErhist(*conn_); }
};

TEST_F(ErhistMasterTest, CarriesTheWholeRowForwardWithValuesAsRead) {
  // Quotes of both kinds, an empty text, a small real and NULL show whether a cell survives the
  // copying unchanged. Row 7 of params becomes row 0 of erhist.
  conn_->Exec("INSERT INTO params VALUES (7, '" + Text(9, 58) +
              "', -1, 2, 3, 4, 'it''s \"quoted\"', '', 0.1, 1E-06, NULL);");
  AddChange(1, Text(10, 0), "2", "5");
  AddChange(2, Text(10, 5), "3", "2.25");
  ASSERT_EQ(Fill(), 0);
  EXPECT_EQ(Rows("SELECT * FROM erhist ORDER BY ID"),
            (std::vector<Row>{
                {"0", Text(9, 58), "-1", "2", "3", "4", "it's \"quoted\"", "", "0.1", "1e-06", ""},
                {"1", Text(10, 0), "-1", "2", "3", "4", "it's \"quoted\"", "", "0.1", "5", ""},
                {"2", Text(10, 5), "-1", "2", "3", "4", "it's \"quoted\"", "", "0.1", "5",
                 "2.25"}}));
  // The connection is back without a transaction.
  ExpectUsable();
}

// A change at the time of the starting row counts as contained in it, and merging begins at the
// next ID: with changes 1 at 10:00 and 2 at 10:05 and the starting row at 10:00, only 10:05 is
// applied. If that next ID does not exist, as with a single change or with IDs 1 and 3, merging
// begins at the contained change itself.
TEST_F(ErhistMasterTest, StartIdRule) {
  struct Case {
    const char* name;
    std::vector<std::pair<int, std::string>> changes;   // ID, DTime; all change p1 to ID
    std::string params_time;
    std::vector<std::string> applied;                    // DTime of each merged row
  } cases[] = {
      {"all changes after the starting row", {{1, Text(10, 0)}, {2, Text(10, 5)}}, Text(9, 58),
       {Text(10, 0), Text(10, 5)}},
      {"the first change lies in the starting row", {{1, Text(10, 0)}, {2, Text(10, 5)}},
       Text(10, 0), {Text(10, 5)}},
      {"a single change at the starting row's time", {{1, Text(10, 0)}}, Text(10, 0),
       {Text(10, 0)}},
      {"no next ID after the last contained change", {{1, Text(10, 0)}, {3, Text(10, 5)}},
       Text(10, 0), {Text(10, 0), Text(10, 5)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    conn_->Exec("DROP TABLE IF EXISTS erhist; DELETE FROM erhistset; DELETE FROM params;");
    AddParams(1, c.params_time, "100", "200", "300");
    for (const auto& [id, time] : c.changes) AddChange(id, time, "1", std::to_string(id));
    ASSERT_EQ(Fill(), 0);
    auto rows = Rows("SELECT ID, DTime FROM erhist WHERE ID > 0 ORDER BY ID");
    ASSERT_EQ(rows.size(), c.applied.size());
    for (size_t i = 0; i < rows.size(); ++i) {
      // Merged rows are numbered by position and not by change ID, so in the last case change 3
      // becomes row 2.
      EXPECT_EQ(rows[i][0], std::to_string(i + 1));
      EXPECT_EQ(rows[i][1], c.applied[i]);
    }
  }
}

TEST_F(ErhistMasterTest, NothingToMergeFrom) {
  AddParams(1, Text(9, 58), "1", "2", "3");
  EXPECT_EQ(Fill(), -1);   // erhistset is empty
  // erhist is created even when there is nothing to merge, so it remains, empty, after a -1.
  EXPECT_TRUE(TableExists("erhist"));
  EXPECT_TRUE(Merged().empty());

  conn_->Exec("DROP TABLE erhist;");
  AddChange(1, Text(9, 0), "1", "5");   // before every params row
  EXPECT_EQ(Fill(), -1);
  EXPECT_TRUE(Merged().empty());

  conn_->Exec("DROP TABLE erhist; DELETE FROM params;");   // params empty
  EXPECT_EQ(Fill(), -1);
  EXPECT_TRUE(Merged().empty());
  EXPECT_EQ(ErrorTraces(), 0);

  conn_->Exec("DROP TABLE erhist; DROP TABLE params;");   // params missing: ReadOneRow reports it
  EXPECT_EQ(Fill(), -1);
  EXPECT_EQ(ErrorTraces(), 1);
  EXPECT_TRUE(Merged().empty());
  ExpectUsable();
}

TEST_F(ErhistMasterTest, AChangeWithoutAColumnRollsBackTheMergedRows) {
  AddParams(1, Text(9, 58), "1", "2", "3");
  AddChange(1, Text(10, 0), "1", "5");
  // Change 1 comes before the one that names the missing p99, so its merged row has to vanish as
  // well.
  AddChange(2, Text(10, 5), "99", "7");   // no p99
  AddChange(3, Text(10, 10), "2", "8");
  EXPECT_EQ(Fill(), -1);
  EXPECT_EQ(Merged(), (std::vector<Row>{{"0", Text(9, 58), "1", "2", "3"}}));
  EXPECT_EQ(ErrorTraces(), 0);
  ExpectUsable();

  // A ParNum that is no whole number names no column either.
  conn_->Exec("DROP TABLE erhist; DELETE FROM erhistset;");
  AddChange(1, Text(10, 0), "1.5", "5");
  EXPECT_EQ(Fill(), -1);
  ExpectUsable();
}

TEST_F(ErhistMasterTest, AChangeThatCannotBeStoredRollsBackAndIsReported) {
  AddParams(1, Text(9, 58), "1", "2", "3");
  // Long values, so that the merged rows outgrow the pages the database may still take.
  const std::string big(3000, 'x');
  for (int i = 1; i <= 20; ++i) AddChange(i, Text(10, i), "1", big);
  const auto pages = Rows("PRAGMA page_count")[0][0];
  // At SQLite's default page size three more pages hold 12288 bytes, while the twenty merged rows
  // need about 60000. The limit is set only now, after the changes themselves are stored.
  conn_->Exec("PRAGMA max_page_count = " + std::to_string(std::stoi(pages) + 3) + ";");
  EXPECT_EQ(Fill(), -1);
  ASSERT_EQ(ErrorTraces(), 1);
  EXPECT_NE(env_.traces.back().find(
                "файл..\\inc\\ErhistMaster::Строка 443::_InsertRow() sql=INSERT INTO erhist"),
            std::string::npos);
  ASSERT_EQ(env_.boxes.size(), 1u);
  // Only the starting row, stored on its own, stays.
  EXPECT_EQ(Rows("SELECT ID FROM erhist"), (std::vector<Row>{{"0"}}));
  conn_->Exec("PRAGMA max_page_count = 1073741823;");
  ExpectUsable();
}

// Refuses the first INSERT prepared for erhist: the one of the starting row.
int RefuseFirstErhistInsert(void* seen, int action, const char* table, const char*,
                            const char*, const char*) {
  if (action == SQLITE_INSERT && table != nullptr && std::string(table) == "erhist") {
    // Only the first match is denied, which makes preparing that statement fail; the count goes up
    // each time, so later INSERTs into erhist pass.
    if ((*static_cast<int*>(seen))++ == 0) return SQLITE_DENY;
  }
  return SQLITE_OK;
}

TEST_F(ErhistMasterTest, AStartingRowThatCouldNotBeStoredCostsNoMergedRow) {
  AddParams(1, Text(9, 58), "1", "2", "3");
  AddChange(1, Text(10, 0), "1", "5");
  AddChange(2, Text(10, 5), "2", "7");
  int seen = 0;
  sqlite3_set_authorizer(conn_->handle(), RefuseFirstErhistInsert, &seen);
  ErhistMaster merge(trace_);
  EXPECT_EQ(merge.FillErhist(*conn_), 0);
  // Removes the callback, since it would otherwise stay on the connection with a pointer to the
  // local counter.
  sqlite3_set_authorizer(conn_->handle(), nullptr, nullptr);
  ASSERT_EQ(ErrorTraces(), 1);
  EXPECT_NE(env_.traces.back().find(
                "файл..\\inc\\ErhistMaster::Строка 425::_InsertRow() sql=INSERT INTO erhist"),
            std::string::npos);
  // Row 0 was never stored, so nothing is deleted and the call still returns 0. Row 2 keeps the 5
  // set by change 1.
  EXPECT_EQ(merge._deleteFirstRow(*conn_), 0);
  EXPECT_EQ(Merged(), (std::vector<Row>{{"1", Text(10, 0), "5", "2", "3"},
                                        {"2", Text(10, 5), "5", "7", "3"}}));
}

TEST_F(ErhistMasterTest, DeleteFirstRowRemovesOnlyTheStartingRow) {
  ASSERT_EQ(sql_.CreateTableErhist(*conn_), 0);
  conn_->Exec("INSERT INTO erhist (ID, DTime) VALUES (0, 'start'), (1, 'a'), (2, 'b');");
  ErhistMaster merge(trace_);
  EXPECT_EQ(merge._deleteFirstRow(*conn_), 0);
  EXPECT_EQ(Rows("SELECT ID FROM erhist ORDER BY ID"), (std::vector<Row>{{"1"}, {"2"}}));
  EXPECT_EQ(merge._deleteFirstRow(*conn_), 0);   // no starting row: nothing goes
  EXPECT_EQ(Rows("SELECT ID FROM erhist ORDER BY ID"), (std::vector<Row>{{"1"}, {"2"}}));

  conn_->Exec("DROP TABLE erhist;");
  // A missing table gives -1 without an error trace.
  EXPECT_EQ(merge._deleteFirstRow(*conn_), -1);
  EXPECT_EQ(ErrorTraces(), 0);
  ExpectUsable();
}

}  // namespace
}  // namespace histconv::testing
