#include "db/sqlite_error_text.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "db/sqlite.h"
#include "support/file_bytes.h"
#include "support/test_env.h"

namespace histconv::sql {
namespace {

// The description follows the code; SQLite's text stays only where it names something the
// code does not (a table, a column, the failed constraint).
TEST(SqliteErrorText, TheCodeChoosesTheWordsAndTheMessageOnlyAddsDetail) {
  struct Case {
    int code;
    const char* message;
    std::string text;
  } cases[] = {
      {SQLITE_NOTADB, "file is not a database", "файл не является базой данных"},
      {SQLITE_CORRUPT, "database disk image is malformed", "файл базы данных поврежден"},
      {SQLITE_CORRUPT, "malformed database schema (params)",
       "файл базы данных поврежден (malformed database schema (params))"},
      {SQLITE_FULL, "database or disk is full", "на диске нет свободного места"},
      {SQLITE_BUSY, "database is locked", "база данных занята другим процессом"},
      {SQLITE_READONLY_DBMOVED, "attempt to write a readonly database",
       "база данных доступна только для чтения"},
      {SQLITE_NOMEM, "out of memory", "недостаточно памяти"},
      {SQLITE_IOERR_WRITE, "disk I/O error", "ошибка ввода-вывода"},
      {SQLITE_CONSTRAINT_PRIMARYKEY, "UNIQUE constraint failed: params.ID",
       "нарушено ограничение базы данных (UNIQUE constraint failed: params.ID)"},
      {SQLITE_ERROR, "no such table: settings", "в базе данных нет таблицы settings"},
      {SQLITE_ERROR, "no such column: p99", "в базе данных нет столбца p99"},
      {SQLITE_ERROR, "table params has no column named p7", "в таблице params нет столбца p7"},
      {SQLITE_ERROR, "table params already exists", "таблица params уже есть в базе данных"},
      {SQLITE_ERROR, "near \"FROM\": syntax error",
       "ошибка в запросе к базе данных (near \"FROM\": syntax error)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    EXPECT_EQ(SqliteErrorText(c.code, c.message), c.text);
  }
}

// A database that cannot be opened: the path, then what the system said of it, in Russian.
TEST(SqliteErrorText, AMissingDatabaseIsNamedAndNotFound) {
  testing::TempDir dir;
  const std::string path = dir.File("нет такой") + "/база.his";
  try {
    Connection db(path, Connection::Mode::kReadOnly);
    FAIL() << "opened";
  } catch (const SqlError& e) {
    const std::string text = e.what();
    EXPECT_EQ(text.rfind("не удается открыть базу данных " + path + ": ", 0), 0u) << text;
    EXPECT_NE(text.find("не найден"), std::string::npos) << text;
    EXPECT_EQ(e.code() & 0xff, SQLITE_CANTOPEN);
  }
  // A file that is no database opens; its first statement says what it is.
  const std::string text = dir.File("текст.his");
  testing::WriteFileBytes(text, std::string(4096, 'x'));
  Connection db(text, Connection::Mode::kReadOnly);
  try {
    db.Exec("SELECT count(*) FROM sqlite_master");
    FAIL() << "read";
  } catch (const SqlError& e) {
    EXPECT_STREQ(e.what(), "файл не является базой данных");
    EXPECT_EQ(e.code(), SQLITE_NOTADB);
  }
}

}  // namespace
}  // namespace histconv::sql
