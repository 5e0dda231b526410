/*
 * Checks the tables that SqlMaster builds in a SQLite history file by comparing the statement text
 * kept in SQLite's catalogue with literal copies held here. The fixture gives each test a path in
 * a temporary folder and a TestEnv that records trace lines, message boxes and pauses, so a test
 * can check what was reported as well as what was built. Many tests run CreateDbFull on that path
 * first and then open their own connection to inspect the result or add further tables. The
 * comparison is exact down to single spaces, so a changed CREATE statement has to be changed here
 * too.
 */
#include "db/sql_master.h"

#include <gtest/gtest.h>

#include <utility>

#include "support/file_bytes.h"
#include "support/test_env.h"

namespace histconv {
namespace {

using ::histconv::testing::ReadFileBytes;
using ::histconv::testing::TempDir;
using ::histconv::testing::TestEnv;
using ::histconv::testing::WriteFileBytes;

// One table and its statement. The text is compared byte for byte, so uneven spacing in the
// entries, such as the missing space in "Id_bit"INTEGER, has to stay.
struct Expected {
  const char* name;
  const char* sql;  // as SQLite keeps it in its catalogue: the statement without its ";"
};

// The fixed tables of a new history database, in their order of creation.
const Expected kFixed[] = {
    {"settings_dictionary",
     R"sql(CREATE TABLE settings_dictionary("ID" INTEGER PRIMARY KEY, "Name" TEXT, "Title" TEXT, "Units" TEXT, "Range_min" INTEGER, "Range_max" INTEGER, "Def" INTEGER, "Degree" INTEGER, "Transcript" INTEGER))sql"},
    {"transcript_list",
     R"sql(CREATE TABLE transcript_list("ID" INTEGER PRIMARY KEY AUTOINCREMENT, "Title" TEXT))sql"},
    {"transcript",
     R"sql(CREATE TABLE transcript("ID" INTEGER PRIMARY KEY AUTOINCREMENT, "id_transcript_list" INTEGER, "Value" INTEGER, "Title" TEXT))sql"},
    {"events_dictionary",
     R"sql(CREATE TABLE events_dictionary("ID" INTEGER PRIMARY KEY AUTOINCREMENT, "Name" TEXT, "Title" TEXT))sql"},
    {"defenses_dictionary",
     R"sql(CREATE TABLE defenses_dictionary("ID" INTEGER PRIMARY KEY AUTOINCREMENT, "Name" TEXT, "Title" TEXT))sql"},
    {"params_dictionary",
     R"sql(CREATE TABLE params_dictionary("ID" INTEGER PRIMARY KEY, "Name" TEXT, "Title" TEXT, "Units" TEXT, "Degree" INTEGER))sql"},
    {"status_dictionary",
     R"sql(CREATE TABLE status_dictionary("ID" INTEGER PRIMARY KEY, "status_type" INTEGER, "Id_bit"INTEGER, "Title" TEXT))sql"},
    {"status",
     R"sql(CREATE TABLE status (id INTEGER PRIMARY KEY AUTOINCREMENT, params_type INTEGER NOT NULL DEFAULT (-1), status_type INTEGER NOT NULL DEFAULT (-1), id_params INTEGER NOT NULL DEFAULT (-1),id_bit INTEGER NOT NULL DEFAULT (-1)))sql"},
    {"constants",
     R"sql(CREATE TABLE constants("ID" INTEGER PRIMARY KEY AUTOINCREMENT, "constants" TEXT, "Val" INTEGER))sql"},
    {"params_required",
     R"sql(CREATE TABLE params_required("ID" INTEGER PRIMARY KEY AUTOINCREMENT, "Title" TEXT, "Nicname" TEXT, "id_dictionary" INTEGER))sql"},
    {"params_service",
     R"sql(CREATE TABLE params_service("ID" INTEGER PRIMARY KEY, "Nicname" TEXT, "Title" TEXT))sql"},
    {"settings_required",
     R"sql(CREATE TABLE settings_required("ID" INTEGER PRIMARY KEY AUTOINCREMENT, "Title" TEXT, "Nicname" TEXT, "id_dictionary" INTEGER))sql"},
    {"settings_service",
     R"sql(CREATE TABLE settings_service("ID" INTEGER PRIMARY KEY, "Nicname" TEXT, "Title" TEXT))sql"},
    {"grid_settings",
     R"sql(CREATE TABLE grid_settings("ID" INTEGER PRIMARY KEY AUTOINCREMENT, "id_dictionary" INTEGER))sql"},
    {"grid_params",
     R"sql(CREATE TABLE grid_params("ID" INTEGER PRIMARY KEY AUTOINCREMENT, "id_dictionary" INTEGER))sql"},
    {"chart_list",
     R"sql(CREATE TABLE chart_list("ID" INTEGER PRIMARY KEY AUTOINCREMENT, "Name" TEXT, "Title" TEXT))sql"},
    {"chart",
     R"sql(CREATE TABLE chart("ID" INTEGER PRIMARY KEY AUTOINCREMENT,"id_chart_list" INTEGER, "dic" INTEGER, "id_dictionary" INTEGER))sql"},
    {"bookmarks_list",
     R"sql(CREATE TABLE bookmarks_list ("ID" INTEGER PRIMARY KEY AUTOINCREMENT, "Name" TEXT , "Title" TEXT))sql"},
    {"bookmarks",
     R"sql(CREATE TABLE bookmarks ("ID" INTEGER PRIMARY KEY AUTOINCREMENT, "id_bm_group" INTEGER ,"dic" INTEGER, "id_dictionary" INTEGER))sql"},
    {"ormelia",
     R"sql(CREATE TABLE ormelia("ID" INTEGER, "Name" TEXT, "dic" INTEGER, "id_dictionary" INTEGER))sql"},
};

// Tables that a full build does not create; each one appears only when its own method is called.
// The order here plays no part, because they are looked up by name.
const Expected kOnRequest[] = {
    {"erhistset",
     R"sql(CREATE TABLE erhistset ("ID" INTEGER PRIMARY KEY AUTOINCREMENT,"DTime" TEXT, "ParNum" INTEGER, "NewPar" REAL))sql"},
    {"history",
     R"sql(CREATE TABLE history ("ID" INTEGER PRIMARY KEY,"DT" TEXT, "EventEXT" TEXT, "ID_Mode" TEXT, "ID_Algorith" TEXT, "RotatingSpeedPED" INTEGER, "ID_SenseOfRotating" TEXT, "EngineCurrent" REAL, "Load" REAL, "IsolationResist" REAL, "WellTemp" REAL, "EngineTemp" REAL, "VibrateX" REAL, "VibrateY" REAL, "VibrateZ" REAL, "LiquidPressurePumpIn" REAL, "LiquidPressurePumpOut" REAL, "OilPressure" REAL, "CalibrationSense" INTEGER, "UinA" REAL, "UinB" REAL, "UinC" REAL, "UoutA" REAL, "UoutB" REAL, "UoutC" REAL, "IoutA" REAL, "IoutB" REAL, "IoutC" REAL, "Temp1Rad" REAL, "Temp2Rad" REAL, "Status" TEXT))sql"},
    {"dictionary",
     R"sql(CREATE TABLE dictionary ("ID" INTEGER PRIMARY KEY, "Name" TEXT))sql"},
    {"data",
     R"sql(CREATE TABLE data ("ID" INTEGER PRIMARY KEY , "id_dateaction" INTEGER, "id_dictionary" INTEGER , "value" REAL))sql"},
    {"dateaction",
     R"sql(CREATE TABLE dateaction ("ID" INTEGER PRIMARY KEY, "DT" TEXT))sql"},
};

// The bracket stays open because the remaining columns depend on the rows of params_dictionary.
// The tests append either ")" or one column per dictionary ID and then ")". The two spaces before
// "ID_Defenses" are part of the stored text.
const char* const kParamsHead =
    R"sql(CREATE TABLE params ("ID" INTEGER PRIMARY KEY AUTOINCREMENT,"DTime" TEXT, "ID_Events" INTEGER, "KOD_KSU" INTEGER, "KOD_PUPCH" INTEGER,  "ID_Defenses" INTEGER, KODI_PUPCH TEXT DEFAULT 'Отсутствуют', KODI_KSU TEXT DEFAULT 'Отсутствуют')sql";
// Not the params text with another name: there is a space before the comma after AUTOINCREMENT and
// just one before "ID_Defenses", so the two heads cannot be merged.
const char* const kErhistHead =
    R"sql(CREATE TABLE erhist ("ID" INTEGER PRIMARY KEY AUTOINCREMENT ,"DTime" TEXT, "ID_Events" INTEGER, "KOD_KSU" INTEGER, "KOD_PUPCH" INTEGER, "ID_Defenses" INTEGER, KODI_PUPCH TEXT DEFAULT 'Отсутствуют', KODI_KSU TEXT DEFAULT 'Отсутствуют')sql";
// Grows from settings_dictionary, not params_dictionary. The space after the last REAL belongs to
// the text, so an empty dictionary gives an ending of "REAL )".
const char* const kSettingsHead =
    R"sql(CREATE TABLE settings ("ID" INTEGER, "User_interface" INTEGER, "User_right" INTEGER, "Id_settings_dic" INTEGER, "Value_old" REAL, "Value_new" REAL )sql";

// name and sql of every table in the catalogue, in creation order.
std::vector<std::pair<std::string, std::string>> Catalogue(sql::Connection& c) {
  std::vector<std::pair<std::string, std::string>> out;
  // A new catalogue row gets a rowid above the existing ones, so this sort yields the creation
  // order. The type filter keeps indexes out.
  auto st = c.Prepare("SELECT name, sql FROM sqlite_master WHERE type='table' ORDER BY rowid");
  while (st.Step()) out.emplace_back(st.CellText(0), st.CellText(1));
  return out;
}

// The placeholder lets a test expect an absent table with a plain comparison. It cannot be
// mistaken for a stored statement, since those begin with CREATE.
std::string TableSql(sql::Connection& c, const std::string& name) {
  auto st = c.Prepare("SELECT sql FROM sqlite_master WHERE name = ?");
  st.BindText(1, name);
  return st.Step() ? st.CellText(0) : std::string("<missing>");
}

class SchemaTest : public ::testing::Test {
 protected:
  SchemaTest() : trace_(env_), sql_(trace_), db_(dir_.File("h.his")) {}

  // Members are built in the order of declaration, and the later ones use the earlier: trace_
  // takes env_, sql_ takes trace_ and db_ takes its path from dir_. Only the path is prepared; no
  // database exists until a test makes one.
  TempDir dir_;
  TestEnv env_;
  Velkor::Tracelog trace_;
  SqlMaster sql_;
  std::string db_;
};

TEST_F(SchemaTest, FreshDatabaseHoldsExactlyTheTwentyFixedTables) {
  ASSERT_EQ(sql_.CreateDbFull(db_), 0);
  EXPECT_TRUE(env_.traces.empty());
  EXPECT_TRUE(env_.sleeps.empty());  // no old file, no pause
  sql::Connection c(db_);
  auto catalogue = Catalogue(c);
  // The list ends up with 21 entries: the twenty fixed tables and SQLite's sequence table.
  // Comparing whole vectors makes a missing, extra or reordered table fail.
  std::vector<std::pair<std::string, std::string>> expected;
  for (const Expected& e : kFixed) {
    expected.emplace_back(e.name, e.sql);
    // SQLite adds its sequence table with the first AUTOINCREMENT key (transcript_list).
    if (std::string(e.name) == "transcript_list") {
      expected.emplace_back("sqlite_sequence", "CREATE TABLE sqlite_sequence(name,seq)");
    }
  }
  EXPECT_EQ(catalogue, expected);
  for (const Expected& e : kFixed) EXPECT_EQ(sql_.RowCount(c, e.name), 0) << e.name;
  // The pragmas of the build last only for its own connection.
  auto mode = c.Prepare("PRAGMA journal_mode");
  ASSERT_TRUE(mode.Step());
  // "delete" is SQLite's default mode. WAL is recorded in the file itself, so a build that left
  // the database in WAL mode would show up on this second connection.
  EXPECT_EQ(mode.CellText(0), "delete");
}

TEST_F(SchemaTest, AnExistingDatabaseIsReplaced) {
  {
    // The inner scope closes this connection before the rebuild, so the test itself does not hold
    // open the file that has to be deleted.
    sql::Connection c(db_);
    c.Exec("CREATE TABLE params(a); INSERT INTO params VALUES (1);"
           "CREATE TABLE settings_dictionary(x); INSERT INTO settings_dictionary VALUES (9);");
  }
  ASSERT_EQ(sql_.CreateDbFull(db_), 0);
  // One pause of 100 means that the old file went at the first attempt.
  EXPECT_EQ(env_.sleeps, std::vector<int>{100});
  sql::Connection c(db_);
  // The old params table is gone and a full build does not make a new one. settings_dictionary has
  // its fixed columns instead of x, and the row with 9 is lost: the file is replaced, not merged.
  EXPECT_EQ(TableSql(c, "params"), "<missing>");
  EXPECT_EQ(TableSql(c, "settings_dictionary"), kFixed[0].sql);
  EXPECT_EQ(sql_.RowCount(c, "settings_dictionary"), 0);
}

// The path is marked busy and never released, so all six attempts fail, after pauses that grow by
// 100 and add up to 2100. The result is -1 and the file is not opened as a database, which is why
// plain text will do as its contents.
TEST_F(SchemaTest, ABusyOldFileIsLeftUntouched) {
  WriteFileBytes(db_, "earlier history");
  env_.busy.insert(db_);
  EXPECT_EQ(sql_.CreateDbFull(db_), -1);
  EXPECT_EQ(env_.sleeps, (std::vector<int>{100, 200, 300, 400, 500, 600}));
  EXPECT_EQ(ReadFileBytes(db_), "earlier history");
  EXPECT_TRUE(env_.traces.empty());
}

// A file that stays busy gives -1, but a path that cannot be created throws, so a caller of
// CreateDbFull has to handle both.
TEST_F(SchemaTest, CreatingTheFileInAMissingFolderIsPassedOn) {
  EXPECT_THROW(sql_.CreateDbFull(dir_.File("no/such/h.his")), Error);
}

// After a full build these tables exist, so a second CREATE must fail. Two of the methods let the
// SqlError out; the third turns it into -1 with no trace or box, so its return value is the only
// sign of failure.
TEST_F(SchemaTest, FixedTableOperationsFailOnAnExistingTable) {
  ASSERT_EQ(sql_.CreateDbFull(db_), 0);
  sql::Connection c(db_);
  EXPECT_THROW(sql_.CreateTableChart(c), sql::SqlError);
  EXPECT_THROW(sql_.CreateTableOrmelia(c), sql::SqlError);
  // The one that catches its own failure, silently.
  EXPECT_EQ(sql_.CreateTableDefenses_dictionary(c), -1);
  EXPECT_TRUE(env_.traces.empty());
  EXPECT_TRUE(env_.boxes.empty());
}

TEST_F(SchemaTest, DictionaryColumnsFollowAscendingIds) {
  ASSERT_EQ(sql_.CreateDbFull(db_), 0);
  sql::Connection c(db_);
  // Inserted as 3, 1, 2 so that the expected p1, p2, p3 proves an order by ID. The names a, b and
  // c do not reach the new tables: a column is called "p" plus the ID.
  c.Exec("INSERT INTO params_dictionary(ID, Name) VALUES (3,'c');"
         "INSERT INTO params_dictionary(ID, Name) VALUES (1,'a');"
         "INSERT INTO params_dictionary(ID, Name) VALUES (2,'b');");
  ASSERT_EQ(sql_.CreateTableParams(c), 0);
  ASSERT_EQ(sql_.CreateTableErhist(c), 0);
  ASSERT_EQ(sql_.CreateTableSettings(c), 0);  // empty settings_dictionary
  // Starts with a comma and closes the bracket, so it fits straight onto either open head.
  const std::string columns = ", \"p1\" REAL, \"p2\" REAL, \"p3\" REAL)";
  EXPECT_EQ(TableSql(c, "params"), kParamsHead + columns);
  EXPECT_EQ(TableSql(c, "erhist"), kErhistHead + columns);
  EXPECT_EQ(TableSql(c, "settings"), std::string(kSettingsHead) + ")");
  // Column names come back without quotes, so the quoted and unquoted names of the statement look
  // alike here.
  const Texts fixed = {"ID", "DTime", "ID_Events", "KOD_KSU", "KOD_PUPCH", "ID_Defenses",
                       "KODI_PUPCH", "KODI_KSU"};
  Texts params = fixed;
  params.insert(params.end(), {"p1", "p2", "p3"});
  EXPECT_EQ(sql_.ReadFieldsName(c, "params"), params);
  EXPECT_EQ(sql_.ReadFieldsName(c, "erhist"), params);
  // Six columns and no p columns, although params_dictionary has three rows by now: the two
  // dictionaries do not affect each other's tables.
  EXPECT_EQ(sql_.ReadFieldsName(c, "settings"),
            (Texts{"ID", "User_interface", "User_right", "Id_settings_dic", "Value_old",
                   "Value_new"}));
  EXPECT_TRUE(env_.traces.empty());
}

TEST_F(SchemaTest, EmptyParamsDictionaryGivesTheFixedColumnsAlone) {
  ASSERT_EQ(sql_.CreateDbFull(db_), 0);
  sql::Connection c(db_);
  // The reverse of the previous test: a settings row and no params row. The single row with ID 17
  // gives "p17", so the number is the ID and not a position.
  c.Exec("INSERT INTO settings_dictionary(ID) VALUES (17)");
  ASSERT_EQ(sql_.CreateTableParams(c), 0);
  ASSERT_EQ(sql_.CreateTableSettings(c), 0);
  EXPECT_EQ(TableSql(c, "params"), std::string(kParamsHead) + ")");
  EXPECT_EQ(TableSql(c, "settings"), std::string(kSettingsHead) + ", \"p17\" REAL)");
  // The text columns take their declared default.
  c.Exec("INSERT INTO params(DTime) VALUES ('2016.10.25 12:34:56')");
  auto row = sql_.ReadOneRow(c, "SELECT KODI_PUPCH, KODI_KSU FROM params");
  ASSERT_TRUE(row.has_value());
  EXPECT_EQ(*row, (Row{"Отсутствуют", "Отсутствуют"}));
}

// CreateTableParams reports two causes under one prefix: params_dictionary is missing, or params
// already exists. Both return -1. The trailing space of each message is part of the compared text.
TEST_F(SchemaTest, CreateTableParamsTracesItsFailures) {
  const std::string line =
      "..\\inc\\SqlMaster::MakeParams::Не удалось создать таблицу params > ";
  {
    // No params_dictionary at all.
    sql::Connection c(dir_.File("bare.his"));
    EXPECT_EQ(sql_.CreateTableParams(c), -1);
    ASSERT_EQ(env_.traces.size(), 1u);
    EXPECT_EQ(env_.traces[0], line + "в базе данных нет таблицы params_dictionary ");
    // With the same dictionary tables missing, these two throw instead of returning -1 and
    // tracing.
    EXPECT_THROW(sql_.CreateTableSettings(c), sql::SqlError);
    EXPECT_THROW(sql_.CreateTableErhist(c), sql::SqlError);
  }
  // Drops the line recorded above, so that the size check below counts the second failure alone.
  env_.traces.clear();
  ASSERT_EQ(sql_.CreateDbFull(db_), 0);
  sql::Connection c(db_);
  c.Exec("CREATE TABLE params(a); INSERT INTO params VALUES (42);");
  EXPECT_EQ(sql_.CreateTableParams(c), -1);
  ASSERT_EQ(env_.traces.size(), 1u);
  EXPECT_EQ(env_.traces[0], line + "таблица params уже есть в базе данных ");
  EXPECT_TRUE(env_.boxes.empty());  // a plain trace line, no message box
  // The table made by hand keeps its one column and its row, so the refused call neither dropped
  // nor altered it.
  EXPECT_EQ(TableSql(c, "params"), "CREATE TABLE params(a)");
  EXPECT_EQ(sql_.RowCount(c, "params"), 1);
}

// No CreateDbFull comes first: these methods need no other table and work on a database that is
// still empty.
TEST_F(SchemaTest, OnRequestTables) {
  sql::Connection c(db_);
  EXPECT_EQ(sql_.CreateTableErhistSet(c), 0);
  EXPECT_EQ(sql_.CreateTableHistory(c), 0);
  EXPECT_EQ(sql_.CreateTableDictionary(c), 0);
  EXPECT_EQ(sql_.CreateTableData(c), 0);
  EXPECT_EQ(sql_.CreateTableDateaction(c), 0);
  for (const Expected& e : kOnRequest) EXPECT_EQ(TableSql(c, e.name), e.sql);
  EXPECT_EQ(sql_.CreateTableHistoryHD(c), 0);
  std::string hd = "CREATE TABLE historyHD (";
  // Writes f0 to f499, each followed by a comma. f500 is added separately because it ends the list
  // with a space and the bracket, which makes 501 columns.
  for (int n = 0; n < 500; ++n) hd += "\"f" + std::to_string(n) + "\" INTEGER, ";
  hd += "\"f500\" INTEGER )";
  EXPECT_EQ(TableSql(c, "historyHD"), hd);
  EXPECT_EQ(sql_.ReadFieldsName(c, "historyHD")->size(), 501u);
  // Asking for a table twice is an error for the caller to handle; an existing table is not
  // quietly accepted.
  EXPECT_THROW(sql_.CreateTableData(c), sql::SqlError);
  EXPECT_THROW(sql_.CreateTableHistoryHD(c), sql::SqlError);
}

}  // namespace
}  // namespace histconv
