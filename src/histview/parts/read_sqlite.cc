#include "histview/parts/read_sqlite.h"

#include <limits>

#include "common/error.h"

namespace histconv {

namespace {

// The loaders and queries only read: a read-only connection can never change the file.
sql::Connection OpenDatabase(const std::string& database) {
  return sql::Connection(database, sql::Connection::Mode::kReadOnly);
}

// For the loaders: a double-quoted name that names no column must fail, not turn into a
// string literal (SQLite's lenient default for double quotes).
sql::Connection OpenForLoading(const std::string& database) {
  sql::Connection connection = OpenDatabase(database);
  sqlite3_db_config(connection.handle(), SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
  sqlite3_db_config(connection.handle(), SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
  return connection;
}

std::string SelectAll(const std::string& nameTable) {
  return "SELECT * FROM " + sql::QuoteIdentifier(nameTable) + ";";
}

}  // namespace

const std::array<const char*, 29>& ReadSqlite::HistoryColumnNames() {
  static const std::array<const char*, 29> kNames = {
      "DT",        "Status",          "Event",         "Mode",
      "RotatingspeedPED",             "EngineCurrent", "WellTemp",
      "EngineTemp", "VibrateX",       "VibrateY",      "LiquidPressurePumpIn",
      "OilPressure", "CalibrationSense", "UinA",       "UinB",
      "UinC",      "UoutA",           "UoutB",         "UoutC",
      "Temp1Rad",  "Temp2Rad",        "IsolationResist", "SenseOfRotating",
      "Load",      "TempLiquidPumpIn", "LiquidPressurePumpOut", "IoutA",
      "IoutB",     "IoutC"};
  return kNames;
}

Grid& ReadSqlite::StoredGrid() const {
  if (G_grid == nullptr) throw Error("нет таблицы для загрузки: SetDataGridView не вызван");
  return *G_grid;
}

void ReadSqlite::Fill(sql::Statement& query, Grid& grid, int spare_rows) {
  const int columns = query.ColumnCount();
  grid.ClearRows();
  grid.SetColumnCount(columns);
  grid.SetRowCount(spare_rows);
  for (int r = 0; query.Step(); ++r) {
    grid.AddRow();
    for (int c = 0; c < columns; ++c) grid.SetCell(c, r, query.CellText(c));
  }
}

void ReadSqlite::Load(const std::string& database, const std::string& statement, Grid& grid) {
  sql::Connection connection = OpenForLoading(database);
  sql::Statement query = connection.Prepare(statement);
  Fill(query, grid, 0);
}

int32_t ReadSqlite::Reader(const std::string& database, const std::string& nameTable,
                           const std::vector<std::string>& fieldsName) {
  if (fieldsName.empty()) throw Error("не названы столбцы для загрузки из " + nameTable);
  Grid& grid = StoredGrid();
  std::string statement = "SELECT ";
  for (size_t i = 0; i < fieldsName.size(); ++i) {
    if (i > 0) statement += ",";
    statement += sql::QuoteIdentifier(fieldsName[i]);
  }
  statement += " FROM " + sql::QuoteIdentifier(nameTable) + ";";
  Load(database, statement, grid);
  return 0;
}

int32_t ReadSqlite::Reader(const std::string& database, const std::string& nameTable) {
  Load(database, SelectAll(nameTable), StoredGrid());
  return 0;
}

void ReadSqlite::Reader(const std::string& database, const std::string& nameTable,
                        Grid& grid) {
  const auto& names = HistoryColumnNames();
  {
    sql::Connection connection = OpenForLoading(database);
    sql::Statement query = connection.Prepare(SelectAll(nameTable));
    const int columns = query.ColumnCount();
    if (columns < static_cast<int>(names.size())) {
      throw Error("в таблице " + nameTable + " столбцов: " + std::to_string(columns) +
                  ", а раскладке истории нужно " + std::to_string(names.size()));
    }
    Fill(query, grid, 2);
  }
  for (size_t i = 0; i < names.size(); ++i) grid.Column(static_cast<int>(i)).name = names[i];
}

int32_t ReadSqlite::SetFieldsName(const std::vector<std::string>& fieldsName) {
  Grid& grid = StoredGrid();
  if (static_cast<size_t>(grid.ColumnCount()) < fieldsName.size()) return -1;
  for (size_t i = 0; i < fieldsName.size(); ++i) {
    GridColumn& column = grid.Column(static_cast<int>(i));
    column.header_text = fieldsName[i];
    column.sortable = false;
  }
  return 0;
}

int32_t ReadSqlite::SetFieldsDefault() {
  Grid& grid = StoredGrid();
  for (int i = 0; i < grid.ColumnCount(); ++i) grid.Column(i).sortable = false;
  return 0;
}

std::vector<std::string> ReadSqlite::GetFieldsName() const {
  const Grid& grid = StoredGrid();
  std::vector<std::string> names;
  names.reserve(static_cast<size_t>(grid.ColumnCount()));
  for (int i = 0; i < grid.ColumnCount(); ++i) names.push_back(grid.Column(i).name);
  return names;
}

void ReadSqlite::SetWidthFields(const std::vector<uint32_t>& width) {
  Grid& grid = StoredGrid();
  if (width.size() > static_cast<size_t>(grid.ColumnCount())) {
    throw Error("ширин столбцов " + std::to_string(width.size()) + ", а столбцов в таблице " +
                std::to_string(grid.ColumnCount()));
  }
  G_widthFields = width;
  for (size_t i = 0; i < width.size(); ++i) grid.Column(static_cast<int>(i)).width = width[i];
}

std::vector<uint32_t> ReadSqlite::GetWidthFields() {
  const Grid& grid = StoredGrid();
  const auto columns = static_cast<size_t>(grid.ColumnCount());
  if (G_widthFields.size() < columns) G_widthFields.resize(columns);
  for (size_t i = 0; i < columns; ++i) G_widthFields[i] = grid.Column(static_cast<int>(i)).width;
  return G_widthFields;
}

DataTable ReadSqlite::GetData(const std::string& database, const std::string& sqlCommand) {
  DataTable table;
  sql::Connection connection = OpenDatabase(database);
  try {
    sql::Statement query = connection.Prepare(sqlCommand);
    const int columns = query.ColumnCount();
    for (int c = 0; c < columns; ++c) table.columns.push_back(query.ColumnName(c));
    while (query.Step()) {
      std::vector<std::string> row;
      row.reserve(static_cast<size_t>(columns));
      for (int c = 0; c < columns; ++c) row.push_back(query.CellText(c));
      table.rows.push_back(std::move(row));
    }
  } catch (const sql::SqlError&) {
    // The query failed: the table as far as it got.
  }
  return table;
}

int32_t ReadSqlite::Count(sql::Connection& open_connection, const std::string& sql) {
  sql::Statement query = open_connection.Prepare("Select Count(*) From ( " + sql + ")");
  if (!query.Step()) throw Error("подсчет строк не дал результата");
  const int64_t count = query.ColumnInt64(0);
  if (count > std::numeric_limits<int32_t>::max()) {
    throw Error("запрос дает больше строк, чем вмещает 32-битный счетчик");
  }
  return static_cast<int32_t>(count);
}

}  // namespace histconv
