// Connections to the history database that an export reads. A database that cannot be
// written (a read-only medium, a folder where the journal of a WAL-mode database cannot be
// made) may still be read: it is opened as immutable then, as a file that nothing changes
// while it is read, and every later connection to it is opened so at once.
#pragma once

#include <set>
#include <string>

#include "db/sqlite.h"
#include "platform/env.h"

namespace histconv {

class HistoryOpener {
 public:
  // readOnly: every connection is opened read-only, and the database is never written.
  HistoryOpener(Env& env, bool readOnly) : env_(env), readOnly_(readOnly) {}

  // A connection for reading. Throws sql::SqlError when the file cannot be read at all.
  sql::Connection Open(const std::string& path,
                       sql::Connection::Access access = sql::Connection::Access::kAny);

  bool ReadOnly() const { return readOnly_; }
  // Whether the database has been found unwritable and is read as an immutable file.
  bool Immutable(const std::string& path) const { return immutable_.count(path) != 0; }

 private:
  Env& env_;
  bool readOnly_;
  std::set<std::string> immutable_;
};

}  // namespace histconv
