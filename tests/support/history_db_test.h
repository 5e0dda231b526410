// The set-up shared by the tests that build, fill and read history databases: a temporary
// folder, a recording environment (TestEnv, or a test's own kind of it), a trace log on that
// environment, and the path of a history database in the folder.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "convert/log_convertor.h"
#include "db/sqlite.h"
#include "support/db_rows.h"
#include "support/file_bytes.h"
#include "support/history_fixture.h"
#include "support/test_env.h"
#include "trace/tracelog.h"

namespace histconv::testing {

using Rows = std::vector<std::vector<std::string>>;

// One of the binary history imports of LogConvertor (ImportParhist, ImportSethist, ...).
using HistoryImport = int32_t (LogConvertor::*)(const std::string&, sql::Connection&);

template <typename EnvType = TestEnv>
class HistoryDbTest : public ::testing::Test {
 protected:
  explicit HistoryDbTest(const std::string& db_name = "h.his")
      : trace_(env_), db_(dir_.File(db_name)) {}

  TempDir dir_;
  EnvType env_;
  Velkor::Tracelog trace_;
  std::string db_;
};

// For the tests of one binary history decoder, driven through its import: the table it
// fills, its history file in the folder, and the import that reads that file.
class DecoderTest : public HistoryDbTest<> {
 protected:
  DecoderTest(const std::string& table, const std::string& file_name, HistoryImport import)
      : table_(table), history_(dir_.File(file_name)), import_(import) {}

  // Builds db_ with the dictionaries, writes the history file (unless bytes is absent) and
  // imports it on a connection of its own; notes whether the import left a transaction open.
  int32_t Import(const Dictionaries& dictionaries, const std::optional<std::string>& bytes) {
    MakeHistoryDatabase(db_, dictionaries);
    if (bytes) WriteFileBytes(history_, *bytes);
    sql::Connection c(db_);
    LogConvertor convertor(trace_);
    const int32_t result = (convertor.*import_)(history_, c);
    left_in_transaction_ = !sqlite3_get_autocommit(c.handle());
    c.Close();
    return result;
  }

  // The columns of every row of the table, in rowid order, as typed cells.
  Rows Select(const std::string& columns) {
    sql::Connection c(db_);
    return TypedRows(c, "SELECT " + columns + " FROM " + table_ + " ORDER BY rowid");
  }
  size_t RowCount() { return Select("ID").size(); }

  const std::string table_;
  const std::string history_;   // the history file
  bool left_in_transaction_ = false;

 private:
  HistoryImport import_;
};

}  // namespace histconv::testing
