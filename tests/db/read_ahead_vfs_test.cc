// A connection that reads its pages in runs must read exactly what a plain connection reads:
// whole scans, scans backwards, rows here and there, and rows that another connection (or
// this one) changed since they were last read, with a rollback journal and with a
// write-ahead log. Several cases leave a run over pages that then change while no lock
// changes hands, so that only the drop they name keeps the run from being read.
#include "db/read_ahead_vfs.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "db/sqlite.h"
#include "support/test_env.h"

namespace histconv::sql {
namespace {

constexpr int kRows = 6000;

using Connection = sql::Connection;

// A table of kRows rows spread over many more pages than one run holds, its rows of
// varying lengths (some spill onto overflow pages), so that runs end inside pages and the
// file does not end on a run's boundary.
void MakeTable(const std::string& path, const char* journal) {
  Connection db(path);
  db.Exec(std::string("PRAGMA journal_mode=") + journal);
  db.Exec("CREATE TABLE t (id INTEGER PRIMARY KEY, v, s);");
  db.Exec(
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
      std::to_string(kRows) +
      ") INSERT INTO t SELECT i, i * 0.5, substr(hex(randomblob(1200)), 1, (i * 37) % 2500)"
      " FROM n;");
  db.Exec("CREATE INDEX t_v ON t (v);");
}

// Every row of the query as text, in order.
std::vector<std::string> Rows(Connection& db, const std::string& query) {
  std::vector<std::string> rows;
  Statement st = db.Prepare(query);
  while (st.Step()) {
    std::string row;
    for (int c = 0; c < st.ColumnCount(); ++c) row += st.CellText(c) + "|";
    rows.push_back(row);
  }
  return rows;
}

const char* const kQueries[] = {
    "SELECT * FROM t",
    "SELECT * FROM t ORDER BY id DESC",
    "SELECT s, id FROM t WHERE id % 97 = 3",
    "SELECT * FROM t WHERE id IN (5999, 2, 3001, 17, 4500, 1)",
    "SELECT id FROM t WHERE v BETWEEN 700 AND 900 ORDER BY v DESC",
    "SELECT count(*), sum(length(s)) FROM t",
};

TEST(ReadAheadVfsTest, ReadsWhatAPlainConnectionReads) {
  ASSERT_NE(ReadAheadVfsName(), nullptr);
  for (const char* journal : {"DELETE", "WAL"}) {
    SCOPED_TRACE(journal);
    testing::TempDir dir;
    const std::string path = dir.File("t.db");
    MakeTable(path, journal);
    Connection plain(path, Connection::Mode::kReadOnly);
    for (Connection::Mode mode : {Connection::Mode::kReadWrite, Connection::Mode::kReadOnly}) {
      Connection scan(path, mode, Connection::Access::kScan);
      for (const char* query : kQueries) {
        SCOPED_TRACE(query);
        EXPECT_EQ(Rows(scan, query), Rows(plain, query));
      }
    }
  }
}

TEST(ReadAheadVfsTest, ReadsAnImmutableFile) {
  testing::TempDir dir;
  const std::string path = dir.File("t.db");
  MakeTable(path, "DELETE");
  Connection plain(path, Connection::Mode::kReadOnly);
  Connection scan(path, Connection::Mode::kImmutable, Connection::Access::kScan);
  for (const char* query : kQueries) EXPECT_EQ(Rows(scan, query), Rows(plain, query)) << query;
}

// Rows changed between two scans, by another connection or by the scanning one, are read
// as they are now, not as the kept runs held them.
TEST(ReadAheadVfsTest, SeesChangesMadeSinceTheLastScan) {
  for (const char* journal : {"DELETE", "WAL"}) {
    SCOPED_TRACE(journal);
    testing::TempDir dir;
    const std::string path = dir.File("t.db");
    MakeTable(path, journal);
    Connection scan(path, Connection::Mode::kReadWrite, Connection::Access::kScan);
    const std::string query = "SELECT * FROM t";
    ASSERT_EQ(Rows(scan, query).size(), static_cast<size_t>(kRows));

    // The scan ended on the table's last pages: rows there, changed in place, are read first.
    {
      Connection other(path, Connection::Mode::kReadWrite);
      other.Exec("UPDATE t SET v = v + 1 WHERE id > 5990;");
    }
    Connection plain(path, Connection::Mode::kReadOnly);
    const std::string last = "SELECT id, v FROM t WHERE id > 5990";
    EXPECT_EQ(Rows(scan, last), Rows(plain, last));

    {
      Connection other(path, Connection::Mode::kReadWrite);
      other.Exec("UPDATE t SET v = -id, s = 'x' WHERE id % 3 = 0;");
      other.Exec("DELETE FROM t WHERE id > 5000;");
      if (std::string(journal) == "WAL") other.Exec("PRAGMA wal_checkpoint(TRUNCATE);");
    }
    std::vector<std::string> now = Rows(plain, query);
    ASSERT_EQ(now.size(), 5000u);
    EXPECT_EQ(Rows(scan, query), now);

    scan.Exec("UPDATE t SET s = 'y' WHERE id % 5 = 0;");
    scan.Exec("VACUUM;");
    EXPECT_EQ(Rows(scan, query), Rows(plain, query));
    EXPECT_EQ(Rows(scan, "SELECT count(*) FROM t WHERE s = 'y'"),
              std::vector<std::string>{"1000|"});
  }
}

// A database with a write-ahead log changes under an open connection without any lock of
// its file changing hands: another connection's checkpoint writes the changed pages into
// the file. The pages the scan left in its last run (the table's last ones) are then read
// by a point query, and must come from the file as it is now.
TEST(ReadAheadVfsTest, PointQueriesSeeRowsThatAnotherConnectionCheckpointedIntoTheFile) {
  for (const char* checkpoint : {"TRUNCATE", "RESTART"}) {
    for (Connection::Mode mode : {Connection::Mode::kReadWrite, Connection::Mode::kReadOnly}) {
      SCOPED_TRACE(std::string(checkpoint) +
                   (mode == Connection::Mode::kReadOnly ? ", read-only" : ", read-write"));
      testing::TempDir dir;
      const std::string path = dir.File("t.db");
      MakeTable(path, "WAL");
      Connection scan(path, mode, Connection::Access::kScan);
      ASSERT_EQ(Rows(scan, "SELECT * FROM t").size(), static_cast<size_t>(kRows));
      {
        Connection other(path, Connection::Mode::kReadWrite);
        other.Exec("UPDATE t SET v = -id WHERE id > 5990;");
        other.Exec(std::string("PRAGMA wal_checkpoint(") + checkpoint + ");");
      }
      const std::string last = "SELECT id, v FROM t WHERE id > 5990";
      std::vector<std::string> now;
      for (int id = 5991; id <= kRows; ++id) {
        now.push_back(std::to_string(id) + "|" + std::to_string(-id) + "|");
      }
      EXPECT_EQ(Rows(scan, last), now);
      EXPECT_EQ(Rows(scan, "SELECT id, v FROM t WHERE id = 5999"),
                std::vector<std::string>{"5999|-5999|"});
    }
  }
}

// The write-ahead log itself is never read in runs: after a checkpoint that empties it, the
// next transaction writes its frames over the places of the old ones. Both updates change
// the same rows in place (the same pages, so the same frames at the same places); the point
// query then reads the frames of the last rows, which the scan's last run held.
TEST(ReadAheadVfsTest, ReadsTheFramesOfARestartedWriteAheadLogAsTheyAreNow) {
  for (Connection::Mode mode : {Connection::Mode::kReadWrite, Connection::Mode::kReadOnly}) {
    SCOPED_TRACE(mode == Connection::Mode::kReadOnly ? "read-only" : "read-write");
    testing::TempDir dir;
    const std::string path = dir.File("t.db");
    MakeTable(path, "WAL");
    Connection other(path, Connection::Mode::kReadWrite);
    other.Exec("PRAGMA wal_autocheckpoint=0;");
    Connection scan(path, mode, Connection::Access::kScan);
    Connection plain(path, Connection::Mode::kReadOnly);
    // The scan reads these rows' pages from the log, frame after frame.
    other.Exec("UPDATE t SET s = lower(s) WHERE id > 5500;");
    const std::string query = "SELECT id, s FROM t WHERE id > 5500";
    ASSERT_EQ(Rows(scan, query), Rows(plain, query));
    other.Exec("PRAGMA wal_checkpoint(TRUNCATE);");
    other.Exec("UPDATE t SET s = upper(s) WHERE id > 5500;");
    ASSERT_EQ(Rows(plain, "SELECT count(*) FROM t WHERE id > 5500 AND s = upper(s)"),
              std::vector<std::string>{"500|"});
    const std::string last = "SELECT id, s FROM t WHERE id > 5990";
    EXPECT_EQ(Rows(scan, last), Rows(plain, last));
    EXPECT_EQ(Rows(scan, query), Rows(plain, query));
  }
}

// A connection that holds its lock for good (locking_mode=EXCLUSIVE) never takes or gives
// up a lock between its transactions: when it writes pages that its last run holds, only
// the drop on writing keeps it from reading them back as they were. The update changes no
// index, so that it reads nothing from the file before it writes; shrink_memory empties the
// page cache, so that the rows are read from the file again.
TEST(ReadAheadVfsTest, ReadsBackWhatItWroteWhileHoldingItsLock) {
  testing::TempDir dir;
  const std::string path = dir.File("t.db");
  MakeTable(path, "DELETE");
  Connection scan(path, Connection::Mode::kReadWrite, Connection::Access::kScan);
  scan.Exec("PRAGMA locking_mode=EXCLUSIVE;");
  scan.Exec("UPDATE t SET v = v WHERE id = 1;");   // takes the exclusive lock, kept from now on
  scan.Exec("PRAGMA shrink_memory;");
  ASSERT_EQ(Rows(scan, "SELECT * FROM t").size(), static_cast<size_t>(kRows));
  scan.Exec("UPDATE t SET s = lower(s) WHERE id > 5990;");
  scan.Exec("PRAGMA shrink_memory;");
  EXPECT_EQ(Rows(scan, "SELECT count(*) FROM t WHERE id > 5990 AND s = lower(s)"),
            std::vector<std::string>{"10|"});
  Connection plain(path, Connection::Mode::kReadOnly, Connection::Access::kAny);
  scan.Exec("PRAGMA locking_mode=NORMAL;");
  scan.Exec("SELECT 1 FROM t LIMIT 1;");   // gives up the lock
  EXPECT_EQ(Rows(plain, "SELECT count(*) FROM t WHERE id > 5990 AND s = lower(s)"),
            std::vector<std::string>{"10|"});
}

// The layer's file driven directly, as SQLite drives it: reads of pages and of odd sizes,
// forward (so that runs are kept, and reads straddle their ends), with gaps, backward and
// larger than a run holds give the file's bytes; a read beyond the end is short and the
// rest of the buffer zeros, as the platform's layer gives it.
TEST(ReadAheadVfsTest, ReadsOfEverySizeAndPlaceGiveTheFilesBytes) {
  testing::TempDir dir;
  const std::string path = dir.File("bytes");
  std::string bytes(300 * 1024 + 123, '\0');
  uint32_t x = 1;
  for (char& c : bytes) {
    x = x * 1103515245u + 12345u;
    c = static_cast<char>(x >> 24);
  }
  std::ofstream(path, std::ios::binary) << bytes;
  const int64_t size = static_cast<int64_t>(bytes.size());
  sqlite3_vfs* vfs = sqlite3_vfs_find(ReadAheadVfsName());
  ASSERT_NE(vfs, nullptr);
  struct Pattern {
    const char* name;
    int64_t first;
    int64_t step;
    int amount;
  };
  for (const Pattern& p : {Pattern{"pages forward", 0, 4096, 4096},
                           Pattern{"odd sizes forward", 0, 1000, 1000},
                           Pattern{"forward with gaps", 100, 1536, 1024},
                           Pattern{"pages backward", size / 4096 * 4096, -4096, 4096},
                           Pattern{"odd sizes backward", size - 500, -700, 700},
                           Pattern{"larger than a run keeps", 0, 20000, 20000}}) {
    SCOPED_TRACE(p.name);
    sqlite3_filename name = sqlite3_create_filename(path.c_str(), "", "", 0, nullptr);
    std::vector<std::max_align_t> memory(static_cast<size_t>(vfs->szOsFile) /
                                             sizeof(std::max_align_t) + 1);
    sqlite3_file* file = reinterpret_cast<sqlite3_file*>(memory.data());
    int flags = 0;
    ASSERT_EQ(vfs->xOpen(vfs, name, file, SQLITE_OPEN_MAIN_DB | SQLITE_OPEN_READONLY, &flags),
              SQLITE_OK);
    ASSERT_EQ(file->pMethods->xLock(file, SQLITE_LOCK_SHARED), SQLITE_OK);
    for (int64_t offset = p.first; offset >= 0 && offset < size; offset += p.step) {
      std::string got(static_cast<size_t>(p.amount), '\x55');
      const int rc = file->pMethods->xRead(file, got.data(), p.amount, offset);
      const size_t inside = static_cast<size_t>(std::min<int64_t>(p.amount, size - offset));
      std::string expected = bytes.substr(static_cast<size_t>(offset), inside);
      expected.resize(static_cast<size_t>(p.amount), '\0');
      ASSERT_EQ(rc, inside == static_cast<size_t>(p.amount) ? SQLITE_OK : SQLITE_IOERR_SHORT_READ)
          << "at " << offset;
      ASSERT_TRUE(got == expected) << "at " << offset;
    }
    EXPECT_EQ(file->pMethods->xUnlock(file, SQLITE_LOCK_NONE), SQLITE_OK);
    EXPECT_EQ(file->pMethods->xClose(file), SQLITE_OK);
    sqlite3_free_filename(name);
  }
}

}  // namespace
}  // namespace histconv::sql
