// read_floor: the reading floor of the database-road export. It steps the rows that the
// export reads ("SELECT DTime, p.. FROM params" over the exported columns, in the order of
// the ormelia list) and reads every cell, the time as text and the values as doubles, but
// formats and writes nothing. No export of the same rows can take less time than SQLite
// needs for this.
//
//   read_floor DATABASE.his
//
// Prints "<rows> rows x <columns> columns in <s> s (<rows/s> rows/s)" and a checksum of the
// cells read (so that no compiler drops the reads).
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <string>

namespace {

int Fail(sqlite3* db, const char* what) {
  std::fprintf(stderr, "read_floor: %s: %s\n", what, db ? sqlite3_errmsg(db) : "no database");
  sqlite3_close(db);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: read_floor DATABASE.his\n");
    return 2;
  }
  const auto t0 = std::chrono::steady_clock::now();
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(argv[1], &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) !=
      SQLITE_OK) {
    return Fail(db, "cannot open");
  }
  // The exported columns, as the export lists them.
  std::string sql = "SELECT DTime";
  sqlite3_stmt* items = nullptr;
  if (sqlite3_prepare_v2(db, "SELECT id_dictionary FROM ormelia WHERE dic = 1;", -1, &items,
                         nullptr) != SQLITE_OK) {
    return Fail(db, "ormelia");
  }
  while (sqlite3_step(items) == SQLITE_ROW) {
    sql += ", p" + std::to_string(sqlite3_column_int64(items, 0));
  }
  sqlite3_finalize(items);
  sql += " FROM params";

  sqlite3_stmt* rows = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &rows, nullptr) != SQLITE_OK) {
    return Fail(db, "params");
  }
  const int columns = sqlite3_column_count(rows);
  long long count = 0;
  unsigned long long text_bytes = 0;
  double sum = 0;
  int rc;
  while ((rc = sqlite3_step(rows)) == SQLITE_ROW) {
    const unsigned char* time = sqlite3_column_text(rows, 0);
    text_bytes += static_cast<unsigned>(sqlite3_column_bytes(rows, 0)) + (time ? time[0] : 0);
    for (int c = 1; c < columns; ++c) sum += sqlite3_column_double(rows, c);
    ++count;
  }
  if (rc != SQLITE_DONE) {
    sqlite3_finalize(rows);
    return Fail(db, "step");
  }
  sqlite3_finalize(rows);
  sqlite3_close(db);
  const double s =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  std::printf("%lld rows x %d columns in %.3f s (%.0f rows/s); checksum %llu %.6g\n", count,
              columns, s, s > 0 ? static_cast<double>(count) / s : 0.0, text_bytes, sum);
  return 0;
}
