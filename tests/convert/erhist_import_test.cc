/*
 * Runs the error-history import against real files and a live database, then reads back the two
 * tables it fills. Each test puts rows into params, writes changes to a file and calls Import. The
 * changes go to erhistset as decoded. erhist then gets one row per merged change, built from a
 * starting row of params with the changes so far laid over it. The return value is 0 on success
 * and -1 for input that cannot be merged, while some database failures arrive as exceptions.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "convert/log_convertor.h"
#include "support/erhist_fixture.h"

namespace histconv::testing {
namespace {

class ImportErhistTest : public ErhistFixture {
 protected:
  // A new convertor is made on each call, so two imports in one test share only the database
  // behind conn_.
  int32_t Import(const std::string& path) {
    LogConvertor convertor(trace_);
    return convertor.ImportErhist(path, *conn_);
  }
  // Parameter a is p1, b is p2.
  std::vector<Change> ThreeChanges() {
    // Each entry holds a change number, a time, a parameter number and the new value. Parameter 1
    // changes twice, so the last row shows whether a later value replaces an earlier one while p2
    // keeps its own change.
    return {{1, At(10, 0), 1, 5}, {2, At(10, 5), 2, 7}, {3, At(10, 10), 1, 6}};
  }
};

TEST_F(ImportErhistTest, ThreeChangesOverTheLastParamsRowBefore) {
  AddParams(1, Text(9, 50), "-1", "-2", "-3");
  AddParams(2, Text(9, 58), "1", "2", "3.5");   // P
  AddParams(3, Text(10, 3), "9", "9", "9");
  EXPECT_EQ(Import(WriteErhist(ThreeChanges())), 0);
  // The starting row is the one at 9:58, the latest not after 10:00. Changes add up: row 1 sets p1
  // to 5, row 2 keeps that 5 and sets p2 to 7, row 3 sets p1 to 6 and keeps the 7. The params row
  // at 10:03 falls between changes and has no effect.
  EXPECT_EQ(Merged(), (std::vector<Row>{{"1", Text(10, 0), "5", "2", "3.5"},
                                        {"2", Text(10, 5), "5", "7", "3.5"},
                                        {"3", Text(10, 10), "6", "7", "3.5"}}));
  // Every merged row keeps P's codes and texts.
  EXPECT_EQ(Rows("SELECT DISTINCT ID_Events, KOD_KSU, KOD_PUPCH, ID_Defenses, KODI_PUPCH, "
                 "KODI_KSU FROM erhist"),
            (std::vector<Row>{{"11", "12", "13", "14", "", ""}}));
  EXPECT_EQ(Rows("SELECT count(*) FROM erhistset"), (std::vector<Row>{{"3"}}));
  EXPECT_TRUE(env_.boxes.empty());
  ExpectUsable();
}

TEST_F(ImportErhistTest, StartingRowAtTheFirstChange) {
  AddParams(1, Text(10, 0), "1", "2", "3");
  EXPECT_EQ(Import(WriteErhist(ThreeChanges())), 0);
  // With several changes, the one at the starting row's own time is left out: p1 is still 1 at
  // 10:05, and the rows are numbered from the second change.
  EXPECT_EQ(Merged(), (std::vector<Row>{{"1", Text(10, 5), "1", "7", "3"},
                                        {"2", Text(10, 10), "6", "7", "3"}}));

  // A single change at the starting row's time is applied.
  EXPECT_EQ(Import(WriteErhist({{1, At(10, 0), 1, 5}})), 0);
  EXPECT_EQ(Merged(), (std::vector<Row>{{"1", Text(10, 0), "5", "2", "3"}}));
}

TEST_F(ImportErhistTest, NoParamsRowBeforeTheFirstChange) {
  // The only params row is one minute later than the first change, so there is nothing to start
  // from. erhist is created but stays empty.
  AddParams(1, Text(10, 1), "1", "2", "3");
  EXPECT_EQ(Import(WriteErhist(ThreeChanges())), -1);
  EXPECT_TRUE(TableExists("erhist"));
  EXPECT_TRUE(Merged().empty());
}

TEST_F(ImportErhistTest, EmptyErrorHistory) {
  AddParams(1, Text(9, 58), "1", "2", "3");
  EXPECT_EQ(Import(WriteFile("empty.erhist", "")), -1);
  EXPECT_TRUE(Rows("SELECT * FROM erhistset").empty());
  EXPECT_TRUE(Merged().empty());
  EXPECT_TRUE(env_.boxes.empty());
}

TEST_F(ImportErhistTest, ParNumWithoutAColumn) {
  AddParams(1, Text(9, 58), "1", "2", "3");
  EXPECT_EQ(Import(WriteErhist({{1, At(10, 0), 1, 5}, {2, At(10, 5), 42, 7}})), -1);
  // The starting row stays (the import stopped before removing it); the merged row is gone.
  EXPECT_EQ(Merged(), (std::vector<Row>{{"0", Text(9, 58), "1", "2", "3"}}));
  ExpectUsable();
}

TEST_F(ImportErhistTest, DegreeSwitchScalesTheMergedColumn) {
  conn_->Exec("UPDATE params_dictionary SET Degree = 1 WHERE ID = 1;");
  DegreeSwitch(1);
  AddParams(1, Text(9, 58), "1", "2", "3");
  EXPECT_EQ(Import(WriteErhist({{1, At(10, 0), 1, 255}})), 0);
  // With the switch on, Degree 1 divides the raw value by ten: 255 becomes 25.5. The values taken
  // from the params row are not scaled.
  EXPECT_EQ(Rows("SELECT NewPar FROM erhistset"), (std::vector<Row>{{"25.5"}}));
  EXPECT_EQ(Merged(), (std::vector<Row>{{"1", Text(10, 0), "25.5", "2", "3"}}));
}

TEST_F(ImportErhistTest, FifteenByteFile) {
  AddParams(1, Text(9, 58), "1", "2", "3");
  conn_->Exec("CREATE TABLE erhist (x); INSERT INTO erhist VALUES ('old');");
  // One record takes 14 bytes, so the extra byte makes a length that is no whole number of
  // records. The import stops with a message box, after the old erhist is dropped and before a new
  // one is made.
  EXPECT_EQ(Import(WriteFile("short.erhist", Records({{1, At(10, 0), 1, 5}}) + "x")), -1);
  ASSERT_EQ(env_.boxes.size(), 1u);
  EXPECT_NE(env_.boxes[0].find(HISTCONV_SUPPORT_ADDRESS), std::string::npos);
  EXPECT_EQ(ErrorTraces(), 0);
  EXPECT_TRUE(Rows("SELECT * FROM erhistset").empty());
  EXPECT_FALSE(TableExists("erhist"));
  // The caller's connection stays open: the database is still ours to use.
  ExpectUsable();
  EXPECT_EQ(Rows("SELECT count(*) FROM params"), (std::vector<Row>{{"1"}}));
}

TEST_F(ImportErhistTest, NoFile) {
  EXPECT_EQ(Import(dir_.File("none.erhist")), -1);
  EXPECT_TRUE(TableExists("erhistset"));
  EXPECT_TRUE(TableExists("erhist"));
  EXPECT_TRUE(env_.traces.empty());
  EXPECT_TRUE(env_.boxes.empty());
  // Again, with both tables already there: creating them fails, and that reaches the caller.
  EXPECT_THROW(Import(dir_.File("none.erhist")), sql::SqlError);
  EXPECT_TRUE(env_.traces.empty());
}

TEST_F(ImportErhistTest, ReimportReplacesBothTables) {
  AddParams(1, Text(9, 58), "1", "2", "3");
  ASSERT_EQ(Import(WriteErhist(ThreeChanges())), 0);
  ASSERT_EQ(Import(WriteErhist({{1, At(10, 0), 2, 8}})), 0);
  EXPECT_EQ(Rows("SELECT count(*) FROM erhistset"), (std::vector<Row>{{"1"}}));
  // p1 is back to 1, the value in params, not the 6 that the first import ended with: merging
  // starts from params each time.
  EXPECT_EQ(Merged(), (std::vector<Row>{{"1", Text(10, 0), "1", "8", "3"}}));
}

TEST_F(ImportErhistTest, MissingTables) {
  // Without params_dictionary erhist cannot be built: the failure reaches the caller, and
  // the decoded error history is kept.
  AddParams(1, Text(9, 58), "1", "2", "3");
  conn_->Exec("DROP TABLE params_dictionary;");
  EXPECT_THROW(Import(WriteErhist(ThreeChanges())), sql::SqlError);
  EXPECT_EQ(Rows("SELECT count(*) FROM erhistset"), (std::vector<Row>{{"3"}}));
  ExpectUsable();
  // Without params there is no starting row.
  conn_->Exec("DROP TABLE params;");
  sql_.CreateTableParams_dictionary(*conn_);
  // These numbers give erhist its columns p1 to p3, so the second import gets past building the
  // table and stops only for want of a starting row.
  conn_->Exec("INSERT INTO params_dictionary (ID) VALUES (1), (2), (3);");
  EXPECT_EQ(Import(WriteErhist(ThreeChanges())), -1);
  EXPECT_TRUE(Merged().empty());
  ExpectUsable();
}

}  // namespace
}  // namespace histconv::testing
