#include "histview/store/tables.h"

#include "db/dictionary_column.h"

namespace histconv::view {

sql::Connection OpenHistory(const std::string& dbPath, sql::Connection::Access access) {
  sql::Connection db(dbPath, sql::Connection::Mode::kReadOnly, access);
  // A name in double quotes that no column bears must fail, never turn into a text literal.
  sqlite3_db_config(db.handle(), SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
  return db;
}

bool TableExists(sql::Connection& db, const std::string& name) {
  sql::Statement s = db.Prepare("SELECT 1 FROM sqlite_master WHERE type='table' AND name=?;");
  s.BindText(1, name);
  return s.Step();
}

std::set<std::string> TableColumns(sql::Connection& db, const std::string& table) {
  std::set<std::string> names;
  sql::Statement s = db.Prepare("PRAGMA table_info(" + sql::QuoteIdentifier(table) + ");");
  while (s.Step()) names.insert(s.CellText(1));
  return names;
}

std::string ColumnName(int64_t id) { return DictionaryColumn(id); }

}  // namespace histconv::view
