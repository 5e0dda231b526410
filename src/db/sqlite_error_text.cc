/*
 * Turns a SQLite result code and its message into one Russian phrase. The overload that takes a
 * connection reads the message and, for input/output and open failures, the system's code from it,
 * then passes them to the overload that builds the text. That one first tries to recognise the
 * wording of a plain SQLITE_ERROR and otherwise translates the primary code, adding the message in
 * parentheses where it says more. The connection overload must run before another SQLite call on
 * that connection replaces its error state.
 */
#include "db/sqlite_error_text.h"

#include <optional>

#include "platform/system_error_text.h"

namespace histconv::sql {

namespace {

// A text shorter than the prefix is simply unequal, because substr cuts the count to what is
// there.
bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// The description of a failure of a statement (SQLITE_ERROR): the usual ones told in
// Russian with the names they carry; absent for the others.
std::optional<std::string> StatementFailure(std::string_view message) {
  constexpr std::string_view kNoTable = "no such table: ";
  constexpr std::string_view kNoColumn = "no such column: ";
  if (StartsWith(message, kNoTable)) {
    return "в базе данных нет таблицы " + std::string(message.substr(kNoTable.size()));
  }
  if (StartsWith(message, kNoColumn)) {
    return "в базе данных нет столбца " + std::string(message.substr(kNoColumn.size()));
  }
  // "table T already exists"
  constexpr std::string_view kExists = " already exists";
  // The size check comes first so that the subtraction in the next condition cannot wrap around.
  if (StartsWith(message, "table ") && message.size() > kExists.size() &&
      message.substr(message.size() - kExists.size()) == kExists) {
    // "table T already exists" has 22 characters; less 6 for "table " and 15 for the ending, 1 is
    // left, the name "T".
    return "таблица " + std::string(message.substr(6, message.size() - 6 - kExists.size())) +
           " уже есть в базе данных";
  }
  // "table T has no column named C"
  constexpr std::string_view kTable = "table ";
  constexpr std::string_view kNoNamed = " has no column named ";
  const size_t at = message.find(kNoNamed);
  if (StartsWith(message, kTable) && at != std::string_view::npos) {
    // In "table T has no column named C" the middle part starts at 7, so the table name is 7 - 6 =
    // 1 character long, and the column name is all that follows the 21 characters of the middle
    // part.
    return "в таблице " + std::string(message.substr(kTable.size(), at - kTable.size())) +
           " нет столбца " + std::string(message.substr(at + kNoNamed.size()));
  }
  return std::nullopt;
}

// The Russian text of a primary result code.
std::string CodeText(int primary, int64_t systemCode) {
  switch (primary) {
    case SQLITE_NOTADB: return "файл не является базой данных";
    case SQLITE_CORRUPT: return "файл базы данных поврежден";
    case SQLITE_FULL: return "на диске нет свободного места";
    case SQLITE_CANTOPEN:
      // The system's text replaces the general phrase here, while SQLITE_IOERR below keeps its
      // phrase in front of it.
      return systemCode != 0 ? SystemErrorText(systemCode) : "файл базы данных не открывается";
    case SQLITE_IOERR:
      return systemCode != 0 ? "ошибка ввода-вывода: " + SystemErrorText(systemCode)
                             : "ошибка ввода-вывода";
    case SQLITE_PERM:
    case SQLITE_AUTH: return "доступ запрещен";
    case SQLITE_READONLY: return "база данных доступна только для чтения";
    case SQLITE_BUSY: return "база данных занята другим процессом";
    case SQLITE_LOCKED: return "таблица базы данных заблокирована";
    case SQLITE_NOMEM: return "недостаточно памяти";
    case SQLITE_TOOBIG: return "строка или значение слишком велики";
    case SQLITE_CONSTRAINT: return "нарушено ограничение базы данных";
    case SQLITE_MISMATCH: return "тип значения не подходит";
    case SQLITE_RANGE: return "номер параметра запроса вне допустимых пределов";
    case SQLITE_INTERRUPT: return "операция прервана";
    case SQLITE_ABORT: return "операция отменена";
    case SQLITE_PROTOCOL: return "не удалось заблокировать базу данных";
    case SQLITE_SCHEMA: return "схема базы данных изменилась";
    case SQLITE_NOLFS: return "файл слишком велик для этой системы";
    case SQLITE_MISUSE: return "неверное обращение к базе данных";
    case SQLITE_ERROR: return "ошибка в запросе к базе данных";
    default: return "ошибка базы данных с кодом " + std::to_string(primary);
  }
}

}  // namespace

std::string SqliteErrorText(int code, std::string_view message, int64_t systemCode) {
  // The low byte of an extended code is its primary code: SQLITE_CONSTRAINT_UNIQUE, 2067, gives
  // 19, SQLITE_CONSTRAINT.
  const int primary = code & 0xff;
  if (primary == SQLITE_ERROR) {
    // A recognised message returns at once, since its Russian form already carries the names; the
    // others go on and are appended as they are.
    if (std::optional<std::string> known = StatementFailure(message)) return *known;
  }
  std::string text = CodeText(primary, systemCode);
  // SQLite's text of the code itself adds nothing; another one names what failed.
  const std::string_view generic = sqlite3_errstr(code);
  if (!message.empty() && message != generic && message != sqlite3_errstr(primary)) {
    text += " (" + std::string(message) + ")";
  }
  return text;
}

std::string SqliteErrorText(sqlite3* db, int rc) {
  // Without a connection there is no specific message. The stock text of the code is passed
  // instead, which the comparison in the other overload then drops.
  if (db == nullptr) return SqliteErrorText(rc, sqlite3_errstr(rc));
  const int primary = rc & 0xff;
  // The system's code belongs to the most recent input/output or open failure, so for other
  // results it could be left over from an earlier one.
  const int64_t system =
      primary == SQLITE_IOERR || primary == SQLITE_CANTOPEN ? sqlite3_system_errno(db) : 0;
  return SqliteErrorText(rc, sqlite3_errmsg(db), system);
}

}  // namespace histconv::sql
