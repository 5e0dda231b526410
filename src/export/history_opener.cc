#include "export/history_opener.h"

#include "db/sqlite_error_text.h"

namespace histconv {

// Not as immutable when a write-ahead log lies beside the database: an immutable reading
// would pass over its content.
sql::Connection HistoryOpener::Open(const std::string& path, sql::Connection::Access access) {
  if (readOnly_) return sql::Connection(path, sql::Connection::Mode::kReadOnly, access);
  if (immutable_.count(path) == 0) {
    sql::Connection db(path, sql::Connection::Mode::kReadWrite, access);
    // Opening reads nothing: the first statement shows whether the file can be read.
    const int rc =
        sqlite3_exec(db.handle(), "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
    const int primary = rc & 0xff;
    if (rc == SQLITE_OK || (primary != SQLITE_CANTOPEN && primary != SQLITE_READONLY &&
                            primary != SQLITE_IOERR && primary != SQLITE_PERM)) {
      return db;
    }
    const std::string reason = sql::SqliteErrorText(db.handle(), rc);
    const std::string wal = path + "-wal";
    if (env_.FileExists(wal)) {
      throw sql::SqlError("не удается прочитать " + path + ": " + reason +
                          "; его журнал упреждающей записи (" + wal +
                          ") нельзя прочитать без записи", rc);
    }
    try {
      sql::Connection immutable(path, sql::Connection::Mode::kImmutable, access);
      if (sqlite3_exec(immutable.handle(), "SELECT count(*) FROM sqlite_master", nullptr,
                       nullptr, nullptr) == SQLITE_OK) {
        immutable_.insert(path);
        return immutable;
      }
    } catch (const sql::SqlError&) {
      // Not readable as immutable either: the first failure is the one to tell.
    }
    throw sql::SqlError("не удается прочитать " + path + ": " + reason, rc);
  }
  return sql::Connection(path, sql::Connection::Mode::kImmutable, access);
}

}  // namespace histconv
