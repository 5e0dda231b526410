// The viewer's connections to a history database and what it asks of the database's
// schema: which tables and columns there are, and how a column of a dictionary item is named.
#pragma once

#include <cstdint>
#include <set>
#include <string>

#include "db/sqlite.h"

namespace histconv::view {

// A read-only connection; kScan for one that steps through rows in their order (the
// passes over a table, the rows of a window).
sql::Connection OpenHistory(const std::string& dbPath, sql::Connection::Access access);

bool TableExists(sql::Connection& db, const std::string& name);
std::set<std::string> TableColumns(sql::Connection& db, const std::string& table);

// The column of the item `id` of a dictionary in params, erhist and settings, as the export
// names it in a statement (db/dictionary_column.h: "p5", "[p-5]").
std::string ColumnName(int64_t id);

}  // namespace histconv::view
