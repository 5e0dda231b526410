// The SQL helper layer of SqlMaster: statement texts, statements and queries, table drops,
// and the removal and creation of database files. The schema operations are in schema.cc.
#include "db/sql_master.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string_view>

#include "common/error.h"
#include "db/sql_master_internal.h"
#include "platform/file_removal.h"
#include "platform/system_error_text.h"

namespace histconv {

namespace {

// One placeholder per value: "(?,?,?)".
std::string Placeholders(size_t count) {
  std::string out = "(";
  for (size_t i = 0; i < count; ++i) {
    if (i > 0) out += ',';
    out += '?';
  }
  out += ')';
  return out;
}

std::string Join(const Texts& items, std::string_view separator) {
  std::string out;
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += separator;
    out += items[i];
  }
  return out;
}

// Creates (or truncates to) an empty file of length 0. Throws Error.
sql::Statement PrepareBound(sql::Connection& connection, const std::string& text,
                            const Texts& values) {
  sql::Statement statement = connection.Prepare(text);
  for (size_t i = 0; i < values.size(); ++i) {
    statement.BindText(static_cast<int>(i) + 1, values[i]);
  }
  return statement;
}

Row CurrentRow(const sql::Statement& statement) {
  Row row;
  const int columns = statement.ColumnCount();
  row.reserve(static_cast<size_t>(columns));
  for (int i = 0; i < columns; ++i) row.push_back(statement.CellText(i));
  return row;
}

// The first column of every row, as cell text.
Texts FirstColumn(sql::Statement& statement) {
  Texts out;
  while (statement.Step()) out.push_back(statement.CellText(0));
  return out;
}

// The column names reported by a "PRAGMA table_info" statement.
Texts ColumnNames(sql::Statement& statement) {
  Texts out;
  while (statement.Step()) out.push_back(statement.CellText(1));
  return out;
}

// Creates (or truncates to) an empty file of length 0. Throws Error.
void CreateEmptyFile(Env& env, const std::string& path) {
  std::FILE* file = nullptr;
  try {
    file = env.CreateOrTruncateFile(path).release();
  } catch (const FileError& e) {
    throw Error("не удается создать файл " + path + ": " + e.reason());
  }
  if (std::fclose(file) != 0) {
    throw Error("не удается создать файл " + path + ": " + ErrnoText(errno));
  }
}

// Runs work on a connection of its own to the database and closes that connection before
// returning work's result; a failure is passed on, the connection closing on the way out.
// The statements of work end with it, before the connection closes.
template <typename Work>
auto OnOwnConnection(const std::string& database, Work work) {
  sql::Connection connection(database);
  auto result = work(connection);
  connection.Close();
  return result;
}

int32_t SingleCount(sql::Statement& statement) {
  if (!statement.Step()) throw sql::SqlError("запрос числа строк не вернул ни одной строки");
  return static_cast<int32_t>(statement.ColumnInt64(0));
}

}  // namespace

// ---- statement texts ----

std::string SqlMaster::GetSqlInsert(const std::string& tablename, const std::string& values) {
  return "INSERT INTO " + tablename + " VALUES " + values;
}

std::string SqlMaster::GetSqlInsert(const std::string& tablename, const Texts& values) {
  return "INSERT INTO " + tablename + " VALUES " + Placeholders(values.size()) + ";";
}

std::string SqlMaster::GetSqlInsert(const std::string& tablename, const Texts& fields,
                                    const Texts& values) {
  return "INSERT INTO " + tablename + " (" + Join(fields, ",") + ") VALUES " +
         Placeholders(values.size()) + ";";
}

// ---- statements and queries ----

void SqlMaster::DoSQL(sql::Connection& connection, const std::string& sql,
                      const Texts& values) const {
  if (values.empty()) {
    connection.Exec(sql);
    return;
  }
  PrepareBound(connection, sql, values).Run();
}

void SqlMaster::DoSQL(const std::string& database, const std::string& sql) const {
  sql::Connection connection(database);
  DoSQL(connection, sql);
  connection.Close();
}

std::vector<Row> SqlMaster::ReadTable(const std::string& database, const std::string& nameTable,
                                      const Texts& fieldsName) const {
  return OnOwnConnection(database, [&](sql::Connection& connection) {
    sql::Statement statement =
        connection.Prepare("SELECT " + Join(fieldsName, ",") + " FROM " + nameTable + ";");
    std::vector<Row> rows;
    while (statement.Step()) rows.push_back(CurrentRow(statement));
    return rows;
  });
}

Texts SqlMaster::ReadFields(const std::string& database, const std::string& nameTable) const {
  return OnOwnConnection(database, [&](sql::Connection& connection) {
    sql::Statement statement = connection.Prepare("PRAGMA table_info( " + nameTable + ");");
    return ColumnNames(statement);
  });
}

std::optional<Texts> SqlMaster::ReadFieldsName(sql::Connection& open_connection,
                                               const std::string& nameTable) const {
  const std::string text = "PRAGMA table_info(" + nameTable + ");";
  try {
    sql::Statement statement = open_connection.Prepare(text);
    return ColumnNames(statement);
  } catch (const std::exception& e) {
    trace_.trace_err(kSqlMasterLabel, 691, "ReadFieldsName() sql=" + text, e.what());
    return std::nullopt;
  }
}

Texts SqlMaster::ReadField(sql::Connection& open_connection, const std::string& nameTable,
                           const std::string& nameField) const {
  return ReadField(open_connection, nameTable, nameField, std::string(), std::string());
}

Texts SqlMaster::ReadField(sql::Connection& open_connection, const std::string& nameTable,
                           const std::string& nameField, const std::string& orderField,
                           const std::string& orderDirect) const {
  std::string text = "SELECT " + nameField + " FROM " + nameTable;
  if (!orderField.empty()) text += " ORDER BY " + orderField + " " + orderDirect;
  text += ";";
  sql::Statement statement = open_connection.Prepare(text);
  return FirstColumn(statement);
}

std::optional<Texts> SqlMaster::ReadField(sql::Connection& open_connection,
                                          const std::string& nameTable,
                                          const std::string& nameField,
                                          const std::string& _where,
                                          const Texts& values) const {
  std::string text = "SELECT " + nameField + " FROM " + nameTable;
  if (!_where.empty()) text += " WHERE " + _where;
  text += ";";
  try {
    sql::Statement statement = PrepareBound(open_connection, text, values);
    return FirstColumn(statement);
  } catch (const std::exception& e) {
    trace_.trace_err(kSqlMasterLabel, 774, "ReadField() sql=" + text, e.what());
    return std::nullopt;
  }
}

std::optional<Row> SqlMaster::ReadOneRow(sql::Connection& open_connection,
                                         const std::string& query, const Texts& values) const {
  if (query.empty()) return std::nullopt;
  try {
    sql::Statement statement = PrepareBound(open_connection, query, values);
    if (!statement.Step()) return std::nullopt;
    return CurrentRow(statement);
  } catch (const std::exception& e) {
    trace_.trace_err(kSqlMasterLabel, 808, "ReadOneRow() sql=" + query, e.what());
    return std::nullopt;
  }
}

int32_t SqlMaster::RowCount(sql::Connection& open_connection,
                            const std::string& nameTable) const {
  sql::Statement statement = open_connection.Prepare("SELECT count(*) FROM " + nameTable + ";");
  return SingleCount(statement);
}

int32_t SqlMaster::RowCount(const std::string& database, const std::string& nameTable,
                            const std::string& nameField, const Texts& values) const {
  return OnOwnConnection(database, [&](sql::Connection& connection) {
    sql::Statement statement = PrepareBound(
        connection,
        "SELECT count(*) FROM " + nameTable + " WHERE " + nameField + " IN " +
            Placeholders(values.size()) + ";",
        values);
    return SingleCount(statement);
  });
}

// ---- drops ----

int SqlMaster::DeleteTable(sql::Connection& open_connection,
                           const std::string& table_name) const {
  try {
    open_connection.Exec("DROP TABLE " + table_name);
    return 0;
  } catch (const std::exception& e) {
    trace_.trace_err(kSqlMasterLabel, 885, "DeleteTable()", e.what());
    return -1;
  }
}

int SqlMaster::DeleteTable(const std::string& database, const std::string& table_name) const {
  return OnOwnConnection(database, [&](sql::Connection& connection) {
    return DeleteTable(connection, table_name);
  });
}

int SqlMaster::DeleteTableIfExists(sql::Connection& open_connection,
                                   const std::string& table_name) const {
  try {
    open_connection.Exec("DROP TABLE IF EXISTS " + table_name);
    return 0;
  } catch (const std::exception& e) {
    trace_.trace_err(kSqlMasterLabel, 905, "DeleteTableIfExists()", e.what());
    return -1;
  }
}

int SqlMaster::ClearDB(sql::Connection& open_connection) const {
  try {
    Texts names;
    {
      sql::Statement statement =
          open_connection.Prepare("SELECT name FROM sqlite_master WHERE type='table'");
      names = FirstColumn(statement);
    }
    for (const std::string& name : names) {
      // SQLite's own tables (the AUTOINCREMENT sequence table) cannot be dropped; they
      // go away or empty themselves with the tables they serve.
      if (name.rfind("sqlite_", 0) == 0) continue;
      open_connection.Exec("DROP TABLE " + sql::QuoteIdentifier(name));
    }
    return 0;
  } catch (const std::exception& e) {
    trace_.trace_err(kSqlMasterLabel, 312, "ClearDB()", e.what());
    return -1;
  }
}

int SqlMaster::ClearDB(const std::string& database) const {
  std::optional<sql::Connection> connection;
  try {
    connection.emplace(database);
  } catch (const std::exception& e) {
    trace_.trace_err(kSqlMasterLabel, 262, "ClearDB()", e.what());
    return -1;
  }
  const int result = ClearDB(*connection);
  try {
    connection->Close();
  } catch (const std::exception& e) {
    trace_.trace_err(kSqlMasterLabel, 273, "ClearDB()", e.what());
    return -1;
  }
  return result;
}

// ---- files ----

int SqlMaster::FileDelete(const std::string& path) const {
  Env& env = trace_.env();
  if (!env.FileExists(path)) return 0;
  try {
    RemoveFileWithRetries(env, path, 6);
    return 0;
  } catch (const FileError& e) {
    if (e.Busy()) return -1;
  }
  throw Error("не удается удалить файл " + path + ": " + ErrnoText(EACCES));
}

int SqlMaster::CreateDb(const std::string& database) const {
  if (FileDelete(database) == -1) return -1;
  CreateEmptyFile(trace_.env(), database);
  return 0;
}

}  // namespace histconv
