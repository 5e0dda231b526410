/*
 * Wraps SQLite's connection and prepared statement in move-only owners of their handles, and turns
 * failures to open, compile, bind or step into SqlError. A Connection compiles text into a
 * Statement, which keeps the raw connection pointer to fetch error texts. Values are bound before
 * the first Step, and the column readers apply to the row that Step last reached. Statements must
 * be destroyed before Close is called, or it throws.
 */
#include "db/sqlite.h"

#include <utility>

#include "db/read_ahead_vfs.h"
#include "db/sqlite_error_text.h"
#include "platform/env.h"
#include "text/number_text.h"

namespace histconv::sql {

namespace {

// A file path as an SQLite URI that opens the file as immutable.
std::string ImmutableUri(const std::string& path) {
  // "%", "?" and "#" have a meaning of their own in a URI, so they are percent-encoded: "a#b.db"
  // becomes "file:a%23b.db?immutable=1". Unescaped, a "?" or "#" would cut the path short.
  std::string uri = "file:";
  for (char c : path) {
    if (c == '%' || c == '?' || c == '#') {
      static const char kHex[] = "0123456789ABCDEF";
      uri += '%';
      uri += kHex[(static_cast<unsigned char>(c) >> 4) & 0xF];
      uri += kHex[static_cast<unsigned char>(c) & 0xF];
    } else {
      uri += c;
    }
  }
  return uri + "?immutable=1";
}

}  // namespace

Connection::Connection(const std::string& path, Mode mode, Access access) : path_(path) {
  int flags = SQLITE_OPEN_NOMUTEX;
  // SQLite opens, reads and writes the file itself, outside the seam: the name it hands to
  // the system is the real environment's form of the path.
  std::string name = Env::Default().LongPathForm(path);
  switch (mode) {
    case Mode::kReadWriteCreate: flags |= SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE; break;
    case Mode::kReadWrite: flags |= SQLITE_OPEN_READWRITE; break;
    case Mode::kReadOnly: flags |= SQLITE_OPEN_READONLY; break;
    case Mode::kImmutable:
      flags |= SQLITE_OPEN_READONLY | SQLITE_OPEN_URI;
      name = ImmutableUri(path);
      break;
  }
  // A null name selects SQLite's default VFS.
  const char* vfs = access == Access::kScan ? ReadAheadVfsName() : nullptr;
  int rc = sqlite3_open_v2(name.c_str(), &db_, flags, vfs);
  if (rc != SQLITE_OK) {
    // SQLite usually hands out a handle even when opening fails. The error text is read from it
    // first, then it is closed here, because the destructor does not run when a constructor
    // throws.
    const std::string reason = SqliteErrorText(db_, rc);
    sqlite3_close(db_);
    db_ = nullptr;
    throw SqlError("не удается открыть базу данных " + path + ": " + reason, rc);
  }
  // Later errors carry extended codes, so comparing with a primary code needs a mask: 517
  // (SQLITE_BUSY_SNAPSHOT) & 0xFF is 5 (SQLITE_BUSY).
  sqlite3_extended_result_codes(db_, 1);
}

Connection::~Connection() {
  // Unlike sqlite3_close, the v2 form accepts unfinalized statements and frees the connection once
  // the last of them is finalized.
  if (db_) sqlite3_close_v2(db_);
}

Connection::Connection(Connection&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)), path_(std::move(other.path_)) {}

Connection& Connection::operator=(Connection&& other) noexcept {
  // Without this check, a self-move would close the handle and then store it again as if it were
  // open.
  if (this != &other) {
    if (db_) sqlite3_close_v2(db_);
    db_ = std::exchange(other.db_, nullptr);
    path_ = std::move(other.path_);
  }
  return *this;
}

void Connection::Exec(std::string_view sql) {
  if (!db_) throw SqlError("соединение с базой данных закрыто", SQLITE_MISUSE);
  // sqlite3_exec needs a terminating zero, which a string_view does not guarantee.
  std::string text(sql);
  char* err = nullptr;
  int rc = sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &err);
  if (rc != SQLITE_OK) {
    const std::string reason = err ? SqliteErrorText(rc, err, 0) : SqliteErrorText(db_, rc);
    // The message belongs to SQLite's allocator, so it is freed after being used for reason and
    // before the throw; freeing null does nothing.
    sqlite3_free(err);
    throw SqlError(reason, rc);
  }
}

Statement Connection::Prepare(std::string_view sql) {
  if (!db_) throw SqlError("соединение с базой данных закрыто", SQLITE_MISUSE);
  return Statement(db_, sql);
}

void Connection::Close() {
  if (!db_) return;
  int rc = sqlite3_close(db_);
  // On failure db_ stays set, so the connection remains usable and the destructor still releases
  // it.
  if (rc != SQLITE_OK) {
    throw SqlError("не удается закрыть базу данных " + path_ + ": " + SqliteErrorText(db_, rc), rc);
  }
  db_ = nullptr;
}

Statement::Statement(sqlite3* db, std::string_view sql) : db_(db) {
  // The length is passed, so no terminating zero is needed. The null tail pointer means text after
  // the first statement is ignored.
  int rc = sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &stmt_, nullptr);
  if (rc != SQLITE_OK) {
    sqlite3_finalize(stmt_);
    stmt_ = nullptr;
    throw SqlError(SqliteErrorText(db, rc), rc);
  }
  // Empty text or a lone comment compiles without error but yields no statement.
  if (stmt_ == nullptr) throw SqlError("пустой запрос к базе данных", SQLITE_MISUSE);
}

Statement::~Statement() {
  if (stmt_) sqlite3_finalize(stmt_);
}

Statement::Statement(Statement&& other) noexcept
    : stmt_(std::exchange(other.stmt_, nullptr)), db_(other.db_) {}

Statement& Statement::operator=(Statement&& other) noexcept {
  if (this != &other) {
    if (stmt_) sqlite3_finalize(stmt_);
    stmt_ = std::exchange(other.stmt_, nullptr);
    db_ = other.db_;
  }
  return *this;
}

void Statement::Check(int rc) const {
  if (rc != SQLITE_OK) throw SqlError(SqliteErrorText(db_, rc), rc);
}

void Statement::BindText(int index, std::string_view value) {
  // SQLITE_TRANSIENT makes SQLite copy the text, so value may go away after the call. A view with
  // a null data pointer binds NULL, not empty text.
  Check(sqlite3_bind_text(stmt_, index, value.data(), static_cast<int>(value.size()),
                          SQLITE_TRANSIENT));
}

void Statement::BindInt64(int index, int64_t value) {
  Check(sqlite3_bind_int64(stmt_, index, value));
}

void Statement::BindDouble(int index, double value) {
  Check(sqlite3_bind_double(stmt_, index, value));
}

void Statement::BindNull(int index) { Check(sqlite3_bind_null(stmt_, index)); }

int Statement::ParameterCount() const { return sqlite3_bind_parameter_count(stmt_); }

bool Statement::Step() {
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  // The text is taken before the reset, since a further SQLite call may replace the connection's
  // error message.
  const std::string reason = SqliteErrorText(db_, rc);
  sqlite3_reset(stmt_);
  throw SqlError(reason, rc);
}

void Statement::Run() {
  while (Step()) {
  }
}

void Statement::Reset() {
  // The return code only repeats the failure of the last step, which Step has already thrown.
  // Bound values survive a reset.
  sqlite3_reset(stmt_);
}

int Statement::ColumnCount() const { return sqlite3_column_count(stmt_); }

std::string Statement::ColumnName(int index) const {
  const char* name = sqlite3_column_name(stmt_, index);
  return name ? name : "";
}

int Statement::ColumnType(int index) const { return sqlite3_column_type(stmt_, index); }

bool Statement::IsNull(int index) const { return ColumnType(index) == SQLITE_NULL; }

int64_t Statement::ColumnInt64(int index) const { return sqlite3_column_int64(stmt_, index); }

double Statement::ColumnDouble(int index) const { return sqlite3_column_double(stmt_, index); }

sqlite3_value* Statement::ColumnValue(int index) const {
  return sqlite3_column_value(stmt_, index);
}

std::string_view Statement::ColumnTextView(int index) const {
  // The text is fetched before its length: the call may convert the cell to UTF-8, and the byte
  // count must describe the converted form.
  const unsigned char* text = sqlite3_column_text(stmt_, index);
  if (text == nullptr) return {};
  return std::string_view(reinterpret_cast<const char*>(text),
                          static_cast<size_t>(sqlite3_column_bytes(stmt_, index)));
}

std::string Statement::CellText(int index) const {
  // The type is asked before any conversion, after which SQLite no longer defines it. Blobs take
  // the default branch and come back as their raw bytes.
  switch (ColumnType(index)) {
    case SQLITE_NULL: return "";
    case SQLITE_INTEGER: return IntText(ColumnInt64(index));
    case SQLITE_FLOAT: return RoundTripText(ColumnDouble(index));
    default: return std::string(ColumnTextView(index));
  }
}

std::string Statement::Sql() const {
  const char* text = sqlite3_sql(stmt_);
  return text ? text : "";
}

std::string QuoteIdentifier(std::string_view name) {
  std::string out = "\"";
  for (char c : name) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

}  // namespace histconv::sql
