// The schema half of SqlMaster: the creation statements of the history database and the
// operations that lay them down.
#include <exception>
#include <optional>
#include <string_view>

#include "common/error.h"
#include "db/sql_master.h"
#include "db/sql_master_internal.h"
#include "text/number_text.h"

namespace histconv {

namespace {

// One table that can be created as it stands. The members are plain pointers to literals, so that
// the arrays below can be searched at compile time.
struct TableStatement {
  // Used for the lookup in Table() only. The statement carries the table's name a second time, and
  // the two have to be kept equal by hand.
  const char* name;
  const char* text;   // the creation statement, stored in the file exactly as written
  bool quiet;         // a failure becomes -1 without a trace instead of being passed on
};

// The twenty fixed tables in the order in which a new history database receives them.
constexpr TableStatement kFixedTables[] = {
    {"settings_dictionary",
     R"sql(CREATE TABLE settings_dictionary("ID" INTEGER PRIMARY KEY, "Name" TEXT, "Title" TEXT, "Units" TEXT, "Range_min" INTEGER, "Range_max" INTEGER, "Def" INTEGER, "Degree" INTEGER, "Transcript" INTEGER);)sql",
     false},
    {"transcript_list",
     R"sql(CREATE TABLE transcript_list("ID" INTEGER PRIMARY KEY AUTOINCREMENT, "Title" TEXT);)sql",
     false},
    {"transcript",
     R"sql(CREATE TABLE transcript("ID" INTEGER PRIMARY KEY AUTOINCREMENT, "id_transcript_list" INTEGER, "Value" INTEGER, "Title" TEXT);)sql",
     false},
    {"events_dictionary",
     R"sql(CREATE TABLE events_dictionary("ID" INTEGER PRIMARY KEY AUTOINCREMENT, "Name" TEXT, "Title" TEXT);)sql",
     false},
    {"defenses_dictionary",
     R"sql(CREATE TABLE defenses_dictionary("ID" INTEGER PRIMARY KEY AUTOINCREMENT, "Name" TEXT, "Title" TEXT);)sql",
     true},
    {"params_dictionary",
     R"sql(CREATE TABLE params_dictionary("ID" INTEGER PRIMARY KEY, "Name" TEXT, "Title" TEXT, "Units" TEXT, "Degree" INTEGER);)sql",
     false},
    {"status_dictionary",
     R"sql(CREATE TABLE status_dictionary("ID" INTEGER PRIMARY KEY, "status_type" INTEGER, "Id_bit"INTEGER, "Title" TEXT);)sql",
     false},
    {"status",
     R"sql(CREATE TABLE status (id INTEGER PRIMARY KEY AUTOINCREMENT, params_type INTEGER NOT NULL DEFAULT (-1), status_type INTEGER NOT NULL DEFAULT (-1), id_params INTEGER NOT NULL DEFAULT (-1),id_bit INTEGER NOT NULL DEFAULT (-1));)sql",
     false},
    {"constants",
     R"sql(CREATE TABLE constants("ID" INTEGER PRIMARY KEY AUTOINCREMENT, "constants" TEXT, "Val" INTEGER);)sql",
     false},
    {"params_required",
     R"sql(CREATE TABLE params_required("ID" INTEGER PRIMARY KEY AUTOINCREMENT, "Title" TEXT, "Nicname" TEXT, "id_dictionary" INTEGER);)sql",
     false},
    {"params_service",
     R"sql(CREATE TABLE params_service("ID" INTEGER PRIMARY KEY, "Nicname" TEXT, "Title" TEXT);)sql",
     false},
    {"settings_required",
     R"sql(CREATE TABLE settings_required("ID" INTEGER PRIMARY KEY AUTOINCREMENT, "Title" TEXT, "Nicname" TEXT, "id_dictionary" INTEGER);)sql",
     false},
    {"settings_service",
     R"sql(CREATE TABLE settings_service("ID" INTEGER PRIMARY KEY, "Nicname" TEXT, "Title" TEXT);)sql",
     false},
    {"grid_settings",
     R"sql(CREATE TABLE grid_settings("ID" INTEGER PRIMARY KEY AUTOINCREMENT, "id_dictionary" INTEGER);)sql",
     false},
    {"grid_params",
     R"sql(CREATE TABLE grid_params("ID" INTEGER PRIMARY KEY AUTOINCREMENT, "id_dictionary" INTEGER);)sql",
     false},
    {"chart_list",
     R"sql(CREATE TABLE chart_list("ID" INTEGER PRIMARY KEY AUTOINCREMENT, "Name" TEXT, "Title" TEXT);)sql",
     false},
    {"chart",
     R"sql(CREATE TABLE chart("ID" INTEGER PRIMARY KEY AUTOINCREMENT,"id_chart_list" INTEGER, "dic" INTEGER, "id_dictionary" INTEGER);)sql",
     false},
    {"bookmarks_list",
     R"sql(CREATE TABLE bookmarks_list ("ID" INTEGER PRIMARY KEY AUTOINCREMENT, "Name" TEXT , "Title" TEXT);)sql",
     false},
    {"bookmarks",
     R"sql(CREATE TABLE bookmarks ("ID" INTEGER PRIMARY KEY AUTOINCREMENT, "id_bm_group" INTEGER ,"dic" INTEGER, "id_dictionary" INTEGER);)sql",
     false},
    {"ormelia",
     R"sql(CREATE TABLE ormelia("ID" INTEGER, "Name" TEXT, "dic" INTEGER, "id_dictionary" INTEGER);)sql",
     false},
};
constexpr size_t kFixedCount = sizeof(kFixedTables) / sizeof(kFixedTables[0]);
// Adding or removing an entry stops the build here until the number is changed too, so the set of
// tables in a new database cannot change by accident.
static_assert(kFixedCount == 20);

// Tables that later stages or other tools create on request.
constexpr TableStatement kOtherTables[] = {
    {"erhistset",
     R"sql(CREATE TABLE erhistset ("ID" INTEGER PRIMARY KEY AUTOINCREMENT,"DTime" TEXT, "ParNum" INTEGER, "NewPar" REAL);)sql",
     false},
    {"history",
     R"sql(CREATE TABLE history ("ID" INTEGER PRIMARY KEY,"DT" TEXT, "EventEXT" TEXT, "ID_Mode" TEXT, "ID_Algorith" TEXT, "RotatingSpeedPED" INTEGER, "ID_SenseOfRotating" TEXT, "EngineCurrent" REAL, "Load" REAL, "IsolationResist" REAL, "WellTemp" REAL, "EngineTemp" REAL, "VibrateX" REAL, "VibrateY" REAL, "VibrateZ" REAL, "LiquidPressurePumpIn" REAL, "LiquidPressurePumpOut" REAL, "OilPressure" REAL, "CalibrationSense" INTEGER, "UinA" REAL, "UinB" REAL, "UinC" REAL, "UoutA" REAL, "UoutB" REAL, "UoutC" REAL, "IoutA" REAL, "IoutB" REAL, "IoutC" REAL, "Temp1Rad" REAL, "Temp2Rad" REAL, "Status" TEXT);)sql",
     false},
    {"dictionary",
     R"sql(CREATE TABLE dictionary ("ID" INTEGER PRIMARY KEY, "Name" TEXT);)sql",
     false},
    {"data",
     R"sql(CREATE TABLE data ("ID" INTEGER PRIMARY KEY , "id_dateaction" INTEGER, "id_dictionary" INTEGER , "value" REAL);)sql",
     false},
    {"dateaction",
     R"sql(CREATE TABLE dateaction ("ID" INTEGER PRIMARY KEY, "DT" TEXT);)sql",
     false},
};

// Heads of the tables that end in one REAL column per dictionary row.
constexpr const char* kParamsHead =
    R"sql(CREATE TABLE params ("ID" INTEGER PRIMARY KEY AUTOINCREMENT,"DTime" TEXT, "ID_Events" INTEGER, "KOD_KSU" INTEGER, "KOD_PUPCH" INTEGER,  "ID_Defenses" INTEGER, KODI_PUPCH TEXT DEFAULT 'Отсутствуют', KODI_KSU TEXT DEFAULT 'Отсутствуют')sql";
// Left open like the other heads, with no closing bracket and no comma at the end:
// CreateDictionaryTable puts a comma before each column it adds, so an empty dictionary still
// gives a valid statement. Unlike in the other two heads, "ID" is a plain column here, and several
// rows may carry the same value.
constexpr const char* kSettingsHead =
    R"sql(CREATE TABLE settings ("ID" INTEGER, "User_interface" INTEGER, "User_right" INTEGER, "Id_settings_dic" INTEGER, "Value_old" REAL, "Value_new" REAL )sql";
// The fixed columns are those of params, in the same order. A row inserted without the last two
// gets the default text in them, not NULL.
constexpr const char* kErhistHead =
    R"sql(CREATE TABLE erhist ("ID" INTEGER PRIMARY KEY AUTOINCREMENT ,"DTime" TEXT, "ID_Events" INTEGER, "KOD_KSU" INTEGER, "KOD_PUPCH" INTEGER, "ID_Defenses" INTEGER, KODI_PUPCH TEXT DEFAULT 'Отсутствуют', KODI_KSU TEXT DEFAULT 'Отсутствуют')sql";

// Finds a statement by its table name while the program is being compiled, so a misspelt name in
// one of the methods below breaks the build instead of failing at run time. Whole names are
// compared: "status" does not match "status_dictionary".
consteval const TableStatement& Table(std::string_view name) {
  for (const TableStatement& table : kFixedTables) {
    if (name == table.name) return table;
  }
  for (const TableStatement& table : kOtherTables) {
    if (name == table.name) return table;
  }
  // A throw cannot be part of a constant expression, so reaching it is a compile error; nothing is
  // thrown in the running program.
  throw "unknown table";
}

// Runs one creation statement and returns 0. The statements have no IF NOT EXISTS, so a table that
// is already there counts as a failure. How a failure reaches the caller depends on the quiet
// flag: as an exception from Exec, or as -1.
int CreateTable(sql::Connection& connection, const TableStatement& table) {
  if (!table.quiet) {
    connection.Exec(table.text);
    return 0;
  }
  try {
    connection.Exec(table.text);
    return 0;
  } catch (const std::exception&) {
    // The error text is dropped here, so the caller learns only that the table was not made.
    return -1;
  }
}

// The dictionary ids as integers: a column name is built from an id only after it has
// been read as one.
int64_t DictionaryId(const std::string& cell) {
  const std::optional<int64_t> id = ParseInteger(cell);
  // Thrown while the statement is still being put together, before Exec, so one bad id means that
  // no table is created at all.
  if (!id) throw Error("ID словаря не является целым числом: " + cell);
  return *id;
}

}  // namespace

// Completes a head with one REAL column for each id in the dictionary and runs the result. For the
// ids 1 and 7 the head is followed by: , "p1" REAL, "p7" REAL); The dictionary has to be filled
// beforehand, because rows added to it later get no column in a table that already exists. Errors
// from reading, parsing and creating all pass to the caller.
int SqlMaster::CreateDictionaryTable(sql::Connection& connection, const char* head,
                                     const std::string& dictionary) const {
  const Texts ids = ReadField(connection, dictionary, "id", std::string(), std::string());
  std::string text = head;
  for (const std::string& cell : ids) {
    text += ", \"p";
    // The column name is written from the parsed number, not from the cell's text. The quotes
    // around it also keep a negative id valid, as in "p-3".
    text += IntText(DictionaryId(cell));
    text += "\" REAL";
  }
  text += ");";
  connection.Exec(text);
  return 0;
}

// Creates the database file and the fixed tables in it; 0 when all of them were made, otherwise
// -1. The tables params, settings and erhist are left out: their columns come from dictionary
// rows, and the dictionaries made here are still empty.
int SqlMaster::CreateDbFull(const std::string& database) const {
  if (CreateDb(database) == -1) return -1;

  // An optional lets the connection be opened in one try block and used in the next, so that each
  // failure is traced under its own number: 170 for opening, 233 for the work after it.
  std::optional<sql::Connection> connection;
  try {
    connection.emplace(database);
  } catch (const std::exception& e) {
    trace_.trace_err(kSqlMasterLabel, 170, "CreateDbFull()", e.what());
    return -1;
  }
  try {
    // Both settings hold for this connection only and have to come before the tables to speed up
    // their creation. SQLite then neither waits for the disk nor keeps a rollback journal, so a
    // crash at this stage can leave a damaged file.
    connection->Exec("PRAGMA synchronous=off ");
    connection->Exec("PRAGMA journal_mode =off");
    bool failed = false;
    for (const TableStatement& table : kFixedTables) {
      // Only a quiet table gets here with -1, and the loop goes on: if defenses_dictionary, the
      // fifth, fails, the other fifteen are still tried and the result is -1. A failure of any
      // other table throws and ends the loop at once.
      if (CreateTable(*connection, table) == -1) failed = true;
    }
    // Closed inside the try block, so that an exception raised by closing would also be traced and
    // turned into -1.
    connection->Close();
    return failed ? -1 : 0;
  } catch (const std::exception& e) {
    // The file stays on disk with the tables created before the failure; nothing is removed here.
    trace_.trace_err(kSqlMasterLabel, 233, "CreateDbFull()", e.what());
    return -1;
  }
}

// clang-format off
int SqlMaster::CreateTableSettings_dictionary(sql::Connection& c) const { return CreateTable(c, Table("settings_dictionary")); }
// These methods work on the caller's open connection and leave it open. Apart from the quiet
// table, they return 0 or throw, so checking the result alone does not catch a failure.
int SqlMaster::CreateTableTranscript_list(sql::Connection& c) const { return CreateTable(c, Table("transcript_list")); }
int SqlMaster::CreateTableTranscript(sql::Connection& c) const { return CreateTable(c, Table("transcript")); }
int SqlMaster::CreateTableEvents_dictionary(sql::Connection& c) const { return CreateTable(c, Table("events_dictionary")); }
// The one method of this group that reports a failed statement as -1 instead of throwing.
int SqlMaster::CreateTableDefenses_dictionary(sql::Connection& c) const { return CreateTable(c, Table("defenses_dictionary")); }
int SqlMaster::CreateTableParams_dictionary(sql::Connection& c) const { return CreateTable(c, Table("params_dictionary")); }
int SqlMaster::CreateTableStatus_dictionary(sql::Connection& c) const { return CreateTable(c, Table("status_dictionary")); }
int SqlMaster::CreateTableStatus(sql::Connection& c) const { return CreateTable(c, Table("status")); }
int SqlMaster::CreateTableConstants(sql::Connection& c) const { return CreateTable(c, Table("constants")); }
int SqlMaster::CreateTableParams_required(sql::Connection& c) const { return CreateTable(c, Table("params_required")); }
int SqlMaster::CreateTableParams_service(sql::Connection& c) const { return CreateTable(c, Table("params_service")); }
int SqlMaster::CreateTableSettings_required(sql::Connection& c) const { return CreateTable(c, Table("settings_required")); }
int SqlMaster::CreateTableSettings_service(sql::Connection& c) const { return CreateTable(c, Table("settings_service")); }
int SqlMaster::CreateTableGrid_settings(sql::Connection& c) const { return CreateTable(c, Table("grid_settings")); }
int SqlMaster::CreateTableGrid_params(sql::Connection& c) const { return CreateTable(c, Table("grid_params")); }
int SqlMaster::CreateTableChart_list(sql::Connection& c) const { return CreateTable(c, Table("chart_list")); }
int SqlMaster::CreateTableChart(sql::Connection& c) const { return CreateTable(c, Table("chart")); }
int SqlMaster::CreateTableBookmarks_list(sql::Connection& c) const { return CreateTable(c, Table("bookmarks_list")); }
int SqlMaster::CreateTableBookmarks(sql::Connection& c) const { return CreateTable(c, Table("bookmarks")); }
int SqlMaster::CreateTableOrmelia(sql::Connection& c) const { return CreateTable(c, Table("ormelia")); }
// From here on the statements come from kOtherTables, which CreateDbFull does not go through:
// these tables exist only if their method is called.
int SqlMaster::CreateTableErhistSet(sql::Connection& c) const { return CreateTable(c, Table("erhistset")); }
int SqlMaster::CreateTableHistory(sql::Connection& c) const { return CreateTable(c, Table("history")); }
int SqlMaster::CreateTableDictionary(sql::Connection& c) const { return CreateTable(c, Table("dictionary")); }
int SqlMaster::CreateTableData(sql::Connection& c) const { return CreateTable(c, Table("data")); }
int SqlMaster::CreateTableDateaction(sql::Connection& c) const { return CreateTable(c, Table("dateaction")); }
// clang-format on

int SqlMaster::CreateTableParams(sql::Connection& open_connection) const {
  // Any standard exception ends here, a non-integer dictionary id included, and becomes a trace
  // line and -1. The settings and erhist methods below let the same errors through.
  try {
    return CreateDictionaryTable(open_connection, kParamsHead, "params_dictionary");
  } catch (const std::exception& e) {
    std::string line = kSqlMasterLabel;
    // The trace names this step MakeParams, not CreateTableParams, so a search through the log has
    // to use that name.
    line += "::MakeParams::Не удалось создать таблицу params > ";
    line += e.what();
    line += " ";
    trace_.trace_msg(line);
    return -1;
  }
}

// Needs settings_dictionary to exist and be filled on the same connection. Errors are neither
// traced nor turned into -1.
int SqlMaster::CreateTableSettings(sql::Connection& connection) const {
  return CreateDictionaryTable(connection, kSettingsHead, "settings_dictionary");
}

// Takes its columns from params_dictionary, as params does, so both tables have the same "p"
// columns as long as the dictionary does not change between the two calls.
int SqlMaster::CreateTableErhist(sql::Connection& connection) const {
  return CreateDictionaryTable(connection, kErhistHead, "params_dictionary");
}

// historyHD: 501 INTEGER columns f0 to f500, the last followed by a blank.
int SqlMaster::CreateTableHistoryHD(sql::Connection& c) const {
  std::string text = "CREATE TABLE historyHD (";
  // The bound is inclusive, which gives 501 columns; SQLite's default limit is 2000 per table.
  for (int n = 0; n <= 500; ++n) {
    text += "\"f";
    text += std::to_string(n);
    // The last column gets no comma, since the closing bracket follows it: the text ends in "f500"
    // INTEGER );
    text += n < 500 ? "\" INTEGER, " : "\" INTEGER ";
  }
  text += ");";
  c.Exec(text);
  return 0;
}

}  // namespace histconv
