// The Russian description of a failure that SQLite reports, chosen by its result code:
// what a cause line says after the operation and the path of the database.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace histconv::sql {

// code: SQLite's result code, primary or extended; message: SQLite's own text of the
// failure, kept (in parentheses) only where it tells more than the code does, such as the
// constraint that failed; systemCode: the system's code behind an input/output or open
// failure (sqlite3_system_errno), 0 when there is none.
std::string SqliteErrorText(int code, std::string_view message, int64_t systemCode = 0);

// The description of the last failure on a connection, whose result code was rc.
std::string SqliteErrorText(sqlite3* db, int rc);

}  // namespace histconv::sql
