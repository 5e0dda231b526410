/*
 * Runs SqlMaster's general operations against real SQLite files: composing INSERT text, executing
 * statements, reading cells and column names, dropping tables, and clearing or deleting whole
 * databases. Two styles of failure are kept apart throughout. Some calls let sql::SqlError out and
 * trace nothing; others catch it, return -1 or an empty optional, and leave one trace line with a
 * matching message box. The second fixture works on plain files, with TestEnv playing the busy or
 * refused file and recording the pauses between attempts.
 */
#include "db/sql_master.h"

#include <gtest/gtest.h>

#include "common/error.h"
#include "support/file_bytes.h"
#include "support/test_env.h"

namespace histconv {
namespace {

using ::histconv::testing::ReadFileBytes;
using ::histconv::testing::TempDir;
using ::histconv::testing::TestEnv;
using ::histconv::testing::WriteFileBytes;

// Gives each test an open connection to a database with a three-row table d and a table without
// rows. Tests of the overloads that take a path mostly close conn_ first, so that those calls work
// on a file nobody else holds.
class SqlMasterTest : public ::testing::Test {
 protected:
  SqlMasterTest() : trace_(env_), sql_(trace_), db_(dir_.File("t.his")), conn_(db_) {
    // The rows go in as 3, 1, 2, so a result in key order cannot be mere insertion order. Val
    // holds a negative number, a NULL and a whole number to cover the different cell texts.
    conn_.Exec(
        "CREATE TABLE d(\"ID\" INTEGER PRIMARY KEY, \"Name\" TEXT, \"Val\" REAL);"
        "INSERT INTO d VALUES (3,'c',-2.5),(1,'a',NULL),(2,'b',7);"
        "CREATE TABLE empty(\"ID\" INTEGER PRIMARY KEY, \"Name\" TEXT);");
  }

  // The trace entry of a traced failure, without SQLite's own message.
  static std::string ErrorHead(int line, const std::string& method) {
    // The number is part of the expected text. ErrorHead(885, "DeleteTable()") ends in
    // "885::DeleteTable() >> ", so a different number in the trace fails the test.
    return "ERROR файл..\\inc\\SqlMaster::Строка " + std::to_string(line) + "::" + method +
           " >> ";
  }
  void ExpectOneErrorTrace(int line, const std::string& method) {
    ASSERT_EQ(env_.traces.size(), 1u);
    // rfind with position 0 is a prefix test. SQLite's own wording after the head is not pinned
    // down; the next check only demands that something follows it.
    EXPECT_EQ(env_.traces[0].rfind(ErrorHead(line, method), 0), 0u) << env_.traces[0];
    EXPECT_GT(env_.traces[0].size(), ErrorHead(line, method).size()) << "message missing";
    ASSERT_EQ(env_.boxes.size(), 1u);
    // The box shows the same text as the trace, without the leading "ERROR ".
    EXPECT_EQ("ERROR " + env_.boxes[0], env_.traces[0]);
  }
  // A traced failure must leave the caller's connection usable.
  void ExpectConnectionUsable() { EXPECT_EQ(sql_.RowCount(conn_, "d"), 3); }

  TempDir dir_;
  TestEnv env_;
  Velkor::Tracelog trace_;
  SqlMaster sql_;
  std::string db_;
  // Declared last because it opens the path in db_. It is also destroyed first, so the file is
  // closed before dir_ goes.
  sql::Connection conn_;
};

TEST_F(SqlMasterTest, InsertTexts) {
  // The values text is taken as it is: nothing added after it, not even a semicolon.
  EXPECT_EQ(SqlMaster::GetSqlInsert("params", std::string("(1,'2016.10.25 12:34:56'),(2,NULL)")),
            "INSERT INTO params VALUES (1,'2016.10.25 12:34:56'),(2,NULL)");
  // For a list only the length matters here: three values give three placeholders, and the values
  // themselves are passed to DoSQL later.
  EXPECT_EQ(SqlMaster::GetSqlInsert("t", Texts{"x", "y", "z"}), "INSERT INTO t VALUES (?,?,?);");
  EXPECT_EQ(SqlMaster::GetSqlInsert("t", Texts{"A", "B"}, Texts{"x", "y"}),
            "INSERT INTO t (A,B) VALUES (?,?);");
}

TEST_F(SqlMasterTest, QuotesInValuesAreStoredAndComparedExactly) {
  const std::string tricky = "it's \"q\" '' \"\" ;--";
  // The same list is passed twice, first to set the number of placeholders and then to be bound.
  // Bound text is never parsed as SQL, so its quotes, semicolon and comment mark survive
  // unchanged.
  sql_.DoSQL(conn_, SqlMaster::GetSqlInsert("d", Texts{"10", tricky, "1.25"}),
             Texts{"10", tricky, "1.25"});
  sql_.DoSQL(conn_, SqlMaster::GetSqlInsert("d", Texts{"ID", "Name"}, Texts{"11", "x'y"}),
             Texts{"11", "x'y"});
  auto row = sql_.ReadOneRow(conn_, "SELECT ID, Name, Val FROM d WHERE ID = ?", Texts{"10"});
  ASSERT_TRUE(row.has_value());
  // The numeric texts took the column affinity: an integer key and a real.
  EXPECT_EQ(*row, (Row{"10", tricky, "1.25"}));
  conn_.Close();
  EXPECT_EQ(sql_.RowCount(db_, "d", "Name", Texts{tricky}), 1);
  // Counts the rows whose Name equals one of the listed values: "x'y" and "a" match one row each
  // and "nobody" none, which gives 2.
  EXPECT_EQ(sql_.RowCount(db_, "d", "Name", Texts{"x'y", "a", "nobody"}), 2);
  // Values are compared whole; "it's" is only the beginning of the stored text.
  EXPECT_EQ(sql_.RowCount(db_, "d", "Name", Texts{"it's"}), 0);
}

// In the REAL column 7 is held as 7.0 but reads back as "7". NULL reads as empty text, so a caller
// cannot tell it from an empty string.
TEST_F(SqlMasterTest, CellTexts) {
  conn_.Close();
  // Integer key order for a plain scan; NULL as empty text; reals that read back the same.
  EXPECT_EQ(sql_.ReadTable(db_, "d", Texts{"ID", "Name", "Val"}),
            (std::vector<Row>{{"1", "a", ""}, {"2", "b", "7"}, {"3", "c", "-2.5"}}));
  // A table without rows gives an empty list, while a table that does not exist throws.
  EXPECT_EQ(sql_.ReadTable(db_, "empty", Texts{"ID"}), std::vector<Row>{});
  EXPECT_THROW(sql_.ReadTable(db_, "missing", Texts{"ID"}), sql::SqlError);
}

TEST_F(SqlMasterTest, ReadFieldForms) {
  struct Case {
    const char* table;
    const char* order_field;
    const char* order_direct;
    Texts expected;
  };
  const Case cases[] = {
      {"d", "", "", {"1", "2", "3"}},
      {"d", "ID", "DESC", {"3", "2", "1"}},
      {"d", "Name", "", {"1", "2", "3"}},
      {"d", "", "DESC", {"1", "2", "3"}},  // no sort field: the direction is not used
      {"empty", "", "", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sql_.ReadField(conn_, c.table, "ID", c.order_field, c.order_direct), c.expected)
        << c.table << " " << c.order_field << " " << c.order_direct;
  }
  EXPECT_EQ(sql_.ReadField(conn_, "d", "Name"), (Texts{"a", "b", "c"}));
  // These forms throw and trace nothing, unlike the form with a condition in the next test.
  EXPECT_THROW(sql_.ReadField(conn_, "missing", "ID", "", ""), sql::SqlError);
  EXPECT_THROW(sql_.ReadField(conn_, "missing", "ID"), sql::SqlError);
  EXPECT_TRUE(env_.traces.empty());
  ExpectConnectionUsable();
}

TEST_F(SqlMasterTest, ReadFieldWithCondition) {
  // An empty condition selects every row.
  EXPECT_EQ(sql_.ReadField(conn_, "d", "Name", std::string("")), (Texts{"a", "b", "c"}));
  EXPECT_EQ(sql_.ReadField(conn_, "d", "Name", std::string("ID >= ?"), Texts{"2"}),
            (Texts{"b", "c"}));
  // No match is still a result: an optional that holds an empty list. Only the failed statement
  // below gives an optional without a value.
  EXPECT_EQ(sql_.ReadField(conn_, "d", "Name", std::string("Name = ?"), Texts{"zz"}), Texts{});
  EXPECT_EQ(sql_.ReadField(conn_, "empty", "Name", std::string("")), Texts{});
  EXPECT_TRUE(env_.traces.empty());

  auto missing = sql_.ReadField(conn_, "missing", "ID", std::string("ID = 1"));
  EXPECT_FALSE(missing.has_value());
  ExpectOneErrorTrace(774, "ReadField() sql=SELECT ID FROM missing WHERE ID = 1;");
  ExpectConnectionUsable();
}

// No value can mean an empty statement, no matching row or a failed statement. Only the failure
// leaves a trace.
TEST_F(SqlMasterTest, ReadOneRow) {
  EXPECT_FALSE(sql_.ReadOneRow(conn_, "").has_value());
  EXPECT_FALSE(sql_.ReadOneRow(conn_, "SELECT ID FROM d WHERE ID > 10").has_value());
  // Three rows match and only the first is returned, so the sort order decides which one:
  // descending IDs give 3.
  auto first = sql_.ReadOneRow(conn_, "SELECT ID, Name FROM d ORDER BY ID DESC");
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(*first, (Row{"3", "c"}));
  EXPECT_TRUE(env_.traces.empty());

  EXPECT_FALSE(sql_.ReadOneRow(conn_, "SELECT nothing FROM d").has_value());
  ExpectOneErrorTrace(808, "ReadOneRow() sql=SELECT nothing FROM d");
  ExpectConnectionUsable();
}

TEST_F(SqlMasterTest, ColumnNames) {
  EXPECT_EQ(sql_.ReadFieldsName(conn_, "d"), (Texts{"ID", "Name", "Val"}));
  EXPECT_EQ(sql_.ReadFieldsName(conn_, "missing"), Texts{});  // an empty list, not "no result"
  conn_.Close();
  EXPECT_EQ(sql_.ReadFields(db_, "d"), (Texts{"ID", "Name", "Val"}));
  EXPECT_EQ(sql_.ReadFields(db_, "missing"), Texts{});
  EXPECT_TRUE(env_.traces.empty());
}

TEST_F(SqlMasterTest, ReadFieldsNameTracesAFailure) {
  EXPECT_FALSE(sql_.ReadFieldsName(conn_, "d d").has_value());
  ExpectOneErrorTrace(691, "ReadFieldsName() sql=PRAGMA table_info(d d);");
  ExpectConnectionUsable();
}

TEST_F(SqlMasterTest, RowCounts) {
  EXPECT_EQ(sql_.RowCount(conn_, "d"), 3);
  EXPECT_EQ(sql_.RowCount(conn_, "empty"), 0);
  EXPECT_THROW(sql_.RowCount(conn_, "missing"), sql::SqlError);
}

TEST_F(SqlMasterTest, DoSqlPassesFailuresOn) {
  // ID 1 is already taken in d, so both the plain and the bound form break the primary key. The
  // count of 3 afterwards shows that neither added a row.
  EXPECT_THROW(sql_.DoSQL(conn_, "INSERT INTO d VALUES (1,'dup',0)"), sql::SqlError);
  EXPECT_THROW(sql_.DoSQL(conn_, "INSERT INTO d VALUES (?,?,?)", Texts{"1", "dup", "0"}),
               sql::SqlError);
  ExpectConnectionUsable();
  conn_.Close();
  sql_.DoSQL(db_, "INSERT INTO empty VALUES (5,'e')");
  EXPECT_THROW(sql_.DoSQL(db_, "INSERT INTO missing VALUES (1)"), sql::SqlError);
  // The row from the first call is there although the second call failed: each call on a path
  // stands by itself.
  EXPECT_EQ(sql_.ReadTable(db_, "empty", Texts{"ID", "Name"}), (std::vector<Row>{{"5", "e"}}));
  EXPECT_TRUE(env_.traces.empty());
}

TEST_F(SqlMasterTest, DeleteTables) {
  EXPECT_EQ(sql_.DeleteTableIfExists(conn_, "missing"), 0);
  EXPECT_EQ(sql_.DeleteTableIfExists(conn_, "empty"), 0);
  EXPECT_TRUE(env_.traces.empty());
  EXPECT_EQ(sql_.ReadFieldsName(conn_, "empty"), Texts{});

  // For a missing table DeleteTable returns -1 and traces, where DeleteTableIfExists above
  // returned 0 in silence.
  EXPECT_EQ(sql_.DeleteTable(conn_, "missing"), -1);
  ExpectOneErrorTrace(885, "DeleteTable()");
  ExpectConnectionUsable();
  conn_.Close();
  EXPECT_EQ(sql_.DeleteTable(db_, "d"), 0);
  EXPECT_EQ(sql_.ReadFields(db_, "d"), Texts{});
}

TEST_F(SqlMasterTest, DeleteTableIfExistsTracesAFailure) {
  // SQLite refuses to drop its own catalogue, so this fails even though a missing table would be
  // accepted.
  EXPECT_EQ(sql_.DeleteTableIfExists(conn_, "sqlite_master"), -1);
  ExpectOneErrorTrace(905, "DeleteTableIfExists()");
  ExpectConnectionUsable();
}

TEST_F(SqlMasterTest, ClearDbDropsEveryTableAndPassesOverSqlitesOwn) {
  // AUTOINCREMENT makes SQLite add its sequence table, which cannot be dropped.
  conn_.Exec("CREATE TABLE seq(\"ID\" INTEGER PRIMARY KEY AUTOINCREMENT, \"x\" TEXT);"
             "INSERT INTO seq(x) VALUES ('1');"
             "CREATE TABLE \"odd\"\"name\"(a);");
  // One table is named odd"name, so dropping it works only if the name is quoted with its inner
  // quote doubled.
  EXPECT_EQ(sql_.ClearDB(conn_), 0);
  EXPECT_TRUE(env_.traces.empty());
  auto left = sql_.ReadField(conn_, "sqlite_master", "name", std::string("type='table'"));
  ASSERT_TRUE(left.has_value());
  // sqlite_sequence may remain, but any table without the reserved prefix means that the clearing
  // was incomplete.
  for (const auto& name : *left) EXPECT_EQ(name.rfind("sqlite_", 0), 0u) << name;

  EXPECT_EQ(sql_.ClearDB(conn_), 0);  // nothing left to drop
  conn_.Close();
  EXPECT_EQ(sql_.ClearDB(dir_.File("new.his")), 0);  // an empty database
}

TEST_F(SqlMasterTest, ClearDbOnAPathTracesTheFailureOfItsClear) {
  conn_.Close();
  const std::string junk = dir_.File("junk.his");
  // SQLite does not read a file's header until it is first needed, so opening this junk succeeds
  // and the first statement fails. That is why the trace differs from that of the opening failure
  // in the next test.
  WriteFileBytes(junk, std::string(4096, 'x'));
  EXPECT_EQ(sql_.ClearDB(junk), -1);
  ExpectOneErrorTrace(312, "ClearDB()");
}

TEST_F(SqlMasterTest, ClearDbOnAPathTracesAnOpeningFailure) {
  // SQLite creates a missing file but not a missing folder, so here the opening itself fails. The
  // result is -1 and a trace, not an exception.
  EXPECT_EQ(sql_.ClearDB(dir_.File("no/such/folder/x.his")), -1);
  ExpectOneErrorTrace(262, "ClearDB()");
}

class FileDeleteTest : public ::testing::Test {
 protected:
  FileDeleteTest() : trace_(env_), sql_(trace_), path_(dir_.File("old.his")) {
    WriteFileBytes(path_, "old contents");
  }
  TempDir dir_;
  TestEnv env_;
  Velkor::Tracelog trace_;
  SqlMaster sql_;
  std::string path_;
};

TEST_F(FileDeleteTest, Attempts) {
  struct Case {
    const char* name;
    bool exists;
    int release_after;  // -1: not busy; 0: busy for good; n: freed at attempt n
    int result;
    std::vector<int> sleeps;
    // Whether the path is absent afterwards, which also holds for a file that never existed.
    bool removed;
  };
  // A pause comes before each attempt and grows by 100, so success at the second attempt records
  // 100 and 200. After the sixth attempt FileDelete gives up with -1. A missing file costs no
  // pause.
  const Case cases[] = {
      {"missing file", false, -1, 0, {}, true},
      {"free file", true, -1, 0, {100}, true},
      {"released at the second attempt", true, 2, 0, {100, 200}, true},
      {"released at the sixth attempt", true, 6, 0, {100, 200, 300, 400, 500, 600}, true},
      {"busy for good", true, 0, -1, {100, 200, 300, 400, 500, 600}, false},
  };
  for (const Case& c : cases) {
    // A new environment per case keeps pauses and busy marks from carrying over. The folder is
    // shared, so each case takes its file name from its own name.
    TestEnv env;
    Velkor::Tracelog trace(env);
    SqlMaster sql(trace);
    const std::string path = dir_.File(std::string(c.name) + ".his");
    if (c.exists) WriteFileBytes(path, "x");
    if (c.release_after >= 0) {
      env.busy.insert(path);
      env.release_after[path] = c.release_after;
    }
    EXPECT_EQ(sql.FileDelete(path), c.result) << c.name;
    EXPECT_EQ(env.sleeps, c.sleeps) << c.name;
    EXPECT_EQ(env.FileExists(path), !c.removed) << c.name;
    EXPECT_TRUE(env.traces.empty()) << c.name;
  }
}

TEST_F(FileDeleteTest, OtherRefusalIsPassedOn) {
  // A refusal for another reason than being busy is not retried: one pause, then the exception,
  // with the file still in place.
  env_.denied.insert(path_);
  EXPECT_THROW(sql_.FileDelete(path_), Error);
  EXPECT_EQ(env_.sleeps, std::vector<int>{100});
  EXPECT_TRUE(env_.FileExists(path_));
}

TEST_F(FileDeleteTest, CreateDbReplacesTheFileWithAnEmptyOne) {
  EXPECT_EQ(sql_.CreateDb(path_), 0);
  // The new file has no bytes at all, which SQLite accepts as an empty database.
  EXPECT_EQ(ReadFileBytes(path_), "");
  EXPECT_TRUE(env_.FileExists(path_));
  EXPECT_EQ(sql_.CreateDb(dir_.File("fresh.his")), 0);
  EXPECT_TRUE(env_.FileExists(dir_.File("fresh.his")));
  EXPECT_THROW(sql_.CreateDb(dir_.File("no/such/folder/x.his")), Error);
}

TEST_F(FileDeleteTest, CreateDbLeavesABusyFileAlone) {
  env_.busy.insert(path_);
  EXPECT_EQ(sql_.CreateDb(path_), -1);
  // All six attempts were used before giving up. The old contents show that the file is not
  // truncated when its deletion fails.
  EXPECT_EQ(env_.sleeps.size(), 6u);
  EXPECT_EQ(ReadFileBytes(path_), "old contents");
}

}  // namespace
}  // namespace histconv
