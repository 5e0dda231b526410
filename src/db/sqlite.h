// A thin RAII layer over SQLite: a connection and a prepared statement.
// Every failure throws SqlError with a Russian description of SQLite's result code
// (db/sqlite_error_text.h).
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "common/error.h"

namespace histconv::sql {

class SqlError : public Error {
 public:
  explicit SqlError(const std::string& text, int code = SQLITE_ERROR) : Error(text), code_(code) {}
  // SQLite's result code of the failure (extended where SQLite gave one).
  int code() const { return code_; }

 private:
  int code_;
};

class Statement;

class Connection {
 public:
  // kImmutable: read-only, and the file is taken not to change while it is open (no locks,
  // no journal): for a database on a medium that cannot be written.
  enum class Mode { kReadWriteCreate, kReadWrite, kReadOnly, kImmutable };

  // How the connection will mostly read the file: kScan for a statement that steps through
  // a whole large table (its pages are then read in runs: db/read_ahead_vfs.h).
  enum class Access { kAny, kScan };

  // Opens the database file. Without a mutex: a connection serves one thread.
  explicit Connection(const std::string& path, Mode mode = Mode::kReadWriteCreate,
                      Access access = Access::kAny);
  ~Connection();
  Connection(Connection&& other) noexcept;
  Connection& operator=(Connection&& other) noexcept;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Runs one or more statements without results.
  void Exec(std::string_view sql);
  Statement Prepare(std::string_view sql);
  // Closes now and reports a failure (the destructor closes silently).
  void Close();
  bool IsOpen() const { return db_ != nullptr; }
  sqlite3* handle() const { return db_; }
  const std::string& path() const { return path_; }

 private:
  sqlite3* db_ = nullptr;
  std::string path_;
};

class Statement {
 public:
  Statement(sqlite3* db, std::string_view sql);
  ~Statement();
  Statement(Statement&& other) noexcept;
  Statement& operator=(Statement&& other) noexcept;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  // Parameters are numbered from 1.
  void BindText(int index, std::string_view value);
  void BindInt64(int index, int64_t value);
  void BindDouble(int index, double value);
  void BindNull(int index);
  int ParameterCount() const;

  // Advances to the next row; false when the statement has finished.
  bool Step();
  // Runs the statement to its end.
  void Run();
  void Reset();

  // Columns are numbered from 0.
  int ColumnCount() const;
  std::string ColumnName(int index) const;
  int ColumnType(int index) const;   // SQLITE_INTEGER, SQLITE_FLOAT, SQLITE_TEXT, ...
  bool IsNull(int index) const;
  int64_t ColumnInt64(int index) const;
  double ColumnDouble(int index) const;
  std::string_view ColumnTextView(int index) const;   // valid until the next step
  // The cell itself, to be read with sqlite3_value_type() and the matching
  // sqlite3_value_*() call: one look-up for both. Valid until the next step.
  sqlite3_value* ColumnValue(int index) const;
  // The cell text: integers in decimal, text unchanged, NULL empty, reals as the shortest
  // decimal text that reads back as the same number ("." as decimal point).
  std::string CellText(int index) const;
  std::string Sql() const;

 private:
  void Check(int rc) const;

  sqlite3_stmt* stmt_ = nullptr;
  sqlite3* db_ = nullptr;
};

// Writes a name as a quoted identifier: "name" with inner double quotes doubled.
std::string QuoteIdentifier(std::string_view name);

}  // namespace histconv::sql
