/*
 * Creates a history database with the system's own schema code and fills it through chained calls.
 * The order of the calls matters: the dictionary entries come first, then the params and settings
 * tables, then their rows, because a row names its value columns after the IDs found in the
 * dictionary. All inserts go through the one connection opened at construction.
 */
#include "support/history_builder.h"

#include "common/error.h"
#include "db/sql_master.h"
#include "support/test_env.h"
#include "trace/tracelog.h"

namespace histconv::testing {

// The type held by the cell picks the bind call, so 100 as int64_t is bound as an integer and
// 100.0 as a real. Parameter indexes start at 1.
void Bind(sql::Statement& st, int index, const Cell& cell) {
  if (std::holds_alternative<std::monostate>(cell)) st.BindNull(index);
  else if (auto* i = std::get_if<int64_t>(&cell)) st.BindInt64(index, *i);
  else if (auto* d = std::get_if<double>(&cell)) st.BindDouble(index, *d);
  else st.BindText(index, std::get<std::string>(cell));
}

namespace {

// The schema builder of the system, with a recording environment.
class Schema {
 public:
  Schema() : trace_(env_), master_(trace_) {}
  const SqlMaster& master() const { return master_; }

 private:
  // Each member is built from the one above it, and members are initialised in the order of
  // declaration, so the order must stay.
  TestEnv env_;
  Velkor::Tracelog trace_;
  SqlMaster master_;
};

sql::Connection NewDatabase(const std::string& path) {
  // The temporary Schema lives until the end of the full expression, which is long enough for the
  // call on the reference that master() returns.
  if (Schema().master().CreateDbFull(path) != 0) throw Error("cannot create " + path);
  return sql::Connection(path, sql::Connection::Mode::kReadWrite);
}

}  // namespace

HistoryBuilder::HistoryBuilder(const std::string& path) : db_(NewDatabase(path)) {
  db_.Exec("PRAGMA synchronous=off");   // this connection only: no waiting for the disk
}

// The name goes into both text columns that follow the ID.
HistoryBuilder& HistoryBuilder::Param(int64_t id, const std::string& name, int degree) {
  auto st = db_.Prepare("INSERT INTO params_dictionary VALUES (?, ?, ?, '', ?);");
  st.BindInt64(1, id);
  st.BindText(2, name);
  st.BindText(3, name);
  st.BindInt64(4, degree);
  st.Run();
  return *this;
}

HistoryBuilder& HistoryBuilder::Setting(int64_t id, const std::string& name) {
  auto st = db_.Prepare(
      "INSERT INTO settings_dictionary VALUES (?, ?, ?, '', 0, 1000000, 0, 0, 0);");
  st.BindInt64(1, id);
  st.BindText(2, name);
  st.BindText(3, name);
  st.Run();
  return *this;
}

// The row number is the current count plus one, giving 1, 2, 3 in the order of the calls. The last
// column takes a Cell so that it can also be NULL.
HistoryBuilder& HistoryBuilder::Ormelia(const std::string& name, int64_t dic, Cell id_dictionary) {
  auto st = db_.Prepare(
      "INSERT INTO ormelia VALUES ((SELECT COUNT(*) + 1 FROM ormelia), ?, ?, ?);");
  st.BindText(1, name);
  st.BindInt64(2, dic);
  Bind(st, 3, id_dictionary);
  st.Run();
  return *this;
}

// Sorted by ID, whatever the order of insertion: the position in this list decides which column a
// value goes to. The table name enters the SQL unquoted, so it must be a plain identifier.
std::vector<int64_t> HistoryBuilder::Ids(const std::string& table) {
  std::vector<int64_t> ids;
  auto st = db_.Prepare("SELECT ID FROM " + table + " ORDER BY ID;");
  while (st.Step()) ids.push_back(st.ColumnInt64(0));
  return ids;
}

HistoryBuilder& HistoryBuilder::CreateParams() {
  if (Schema().master().CreateTableParams(db_) != 0) throw Error("cannot create params");
  return *this;
}

HistoryBuilder& HistoryBuilder::CreateSettings() {
  Schema().master().CreateTableSettings(db_);
  return *this;
}

// Inserts one row: the fixed head columns with their values (placeholders or constants),
// then the first dictionary columns of `dictionary` with the given values.
void HistoryBuilder::InsertRow(const std::string& table, const std::string& head,
                               const std::string& headMarks, const std::vector<Cell>& headCells,
                               const std::string& dictionary, const std::vector<Cell>& values) {
  std::vector<int64_t> ids = Ids(dictionary);
  std::string sql = "INSERT INTO " + table + " (" + head;
  std::string marks = headMarks;
  for (size_t i = 0; i < values.size(); ++i) {
    // With the IDs 10 to 14 and two values, this names p10 and p11; the other columns are not
    // mentioned and get their defaults. More values than dictionary entries make at() throw
    // std::out_of_range.
    sql += ", p" + std::to_string(ids.at(i));
    marks += ", ?";
  }
  auto st = db_.Prepare(sql + ") VALUES (" + marks + ");");
  // The indexes run on from the head cells into the values, so headCells must hold one cell for
  // each ? in headMarks; constants there take no index. A params row binds its ID and time as 1
  // and 2 and its first value as 3.
  int index = 1;
  for (const Cell& cell : headCells) Bind(st, index++, cell);
  for (const Cell& cell : values) Bind(st, index++, cell);
  st.Run();
}

HistoryBuilder& HistoryBuilder::ParamsRow(int64_t id, Cell dtime, const std::vector<Cell>& values) {
  InsertRow("params", "ID, DTime, ID_Events, KOD_KSU, KOD_PUPCH, ID_Defenses", "?, ?, 0, 0, 0, 0",
            {Cell(id), dtime}, "params_dictionary", values);
  return *this;
}

HistoryBuilder& HistoryBuilder::SettingsRow(int64_t id, const std::vector<Cell>& values) {
  InsertRow("settings", "ID, User_interface, User_right, Id_settings_dic", "?, 0, 0, 0", {Cell(id)},
            "settings_dictionary", values);
  return *this;
}

HistoryBuilder& HistoryBuilder::Exec(const std::string& sql) {
  db_.Exec(sql);
  return *this;
}

// Two settings rows and three params rows, a minute apart, over five settings and four parameters.
// Tests may rely on these exact values, so a change here can reach far.
HistoryBuilder MakeStandardHistory(const std::string& path, int64_t version) {
  HistoryBuilder h(path);
  h.Setting(10, "well").Setting(11, "reserve").Setting(12, "cluster").Setting(13, "field")
      .Setting(14, "e4");
  h.Param(1, "Version").Param(2, "p_I", 1).Param(3, "p_U").Param(4, "p_T", 2);
  // The last argument is a dictionary ID: with 0 before it, one of the settings above, with 1, one
  // of the parameters. "iPump" thus points to p_U and "temp" to p_T.
  h.Ormelia("Скв", 0, int64_t{10}).Ormelia("reserve", 0, int64_t{11})
      .Ormelia("cluster", 0, int64_t{12}).Ormelia("field", 0, int64_t{13})
      .Ormelia("e4", 0, int64_t{14}).Ormelia("iPump", 1, int64_t{3})
      .Ormelia("temp", 1, int64_t{4});
  // Must follow all Param and Setting calls, so that the tables get a column for each entry.
  h.CreateParams().CreateSettings();
  h.SettingsRow(1, {int64_t{100}, 1.0, 2.0, 3.0, 4.0});
  h.SettingsRow(2, {345.0, 1.0, 12.0, 7.0, 17.0});
  // Converted so that the version is bound as a real, like the other values of the row.
  const Cell v = static_cast<double>(version);
  h.ParamsRow(1, std::string("2016.10.25 12:00:00"), {v, 10.5, 380.0, 12.5});
  // The NULL stands in the column of parameter 3, p_U, so one row has a gap between two numbers.
  h.ParamsRow(2, std::string("2016.10.25 12:01:00"), {v, 11.0, kNull, 1e-6});
  h.ParamsRow(3, std::string("2016.10.25 12:02:00"), {v, 12.0, 5.0, -0.25});
  return h;
}

}  // namespace histconv::testing
