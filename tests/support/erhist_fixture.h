// A small history database and error history files for the error history tests:
// params_dictionary with the parameters 1, 2 and 3 (Degree 0), an empty constants table
// (degree switch off), and params created from the dictionary.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db/sql_master.h"
#include "db/sqlite.h"
#include "support/db_rows.h"
#include "support/file_bytes.h"
#include "support/history_bytes.h"
#include "support/history_db_test.h"
#include "text/date_text.h"
#include "trace/tracelog.h"

namespace histconv::testing {

struct Change {
  int32_t id;
  int32_t time;     // seconds since 1970
  int16_t par_num;
  int32_t new_par;
};

// Seconds since 1970 of 2016-10-25 at the given time of day.
inline int32_t At(int hour, int minute, int second = 0) {
  return static_cast<int32_t>(ToUnixSeconds(DateTime{2016, 10, 25, hour, minute, second}));
}

inline std::string Text(int hour, int minute, int second = 0) {
  return NormalisedText(DateTime{2016, 10, 25, hour, minute, second});
}

// The 14-byte records, little-endian.
inline std::string Records(const std::vector<Change>& changes) {
  LittleEndian out;
  for (const Change& c : changes) out.I32(c.id).I32(c.time).I16(c.par_num).I32(c.new_par);
  return out.bytes();
}

class ErhistFixture : public HistoryDbTest<> {
 protected:
  ErhistFixture() : HistoryDbTest("history.his") {}

  void SetUp() override {
    conn_.emplace(db_);
    sql_.CreateTableParams_dictionary(*conn_);
    sql_.CreateTableConstants(*conn_);
    conn_->Exec("INSERT INTO params_dictionary VALUES (1, 'a', 'A', '', 0), "
                "(2, 'b', 'B', '', 0), (3, 'c', 'C', '', 0);");
    ASSERT_EQ(sql_.CreateTableParams(*conn_), 0);
  }

  // A params row: ID, DTime, the four codes, the two texts, p1, p2, p3.
  void AddParams(int id, const std::string& time, const std::string& p1, const std::string& p2,
                 const std::string& p3) {
    sql_.DoSQL(*conn_, "INSERT INTO params VALUES (?,?,?,?,?,?,?,?,?,?,?);",
               {std::to_string(id), time, "11", "12", "13", "14", "", "", p1, p2, p3});
  }

  void DegreeSwitch(int on) {
    conn_->Exec("DELETE FROM constants; INSERT INTO constants (constants, Val) VALUES "
                "('consider_the_degree', " + std::to_string(on) + ");");
  }

  std::string WriteFile(const std::string& name, const std::string& bytes) {
    const std::string path = dir_.File(name);
    WriteFileBytes(path, bytes);
    return path;
  }
  std::string WriteErhist(const std::vector<Change>& changes) {
    return WriteFile("station.erhist", Records(changes));
  }

  // Every row of a query, as cell texts.
  std::vector<Row> Rows(const std::string& query) { return TextRows(*conn_, query); }
  // ID, DTime, p1, p2, p3 of every erhist row.
  std::vector<Row> Merged() { return Rows("SELECT ID, DTime, p1, p2, p3 FROM erhist ORDER BY ID"); }
  bool TableExists(const std::string& name) {
    return !Rows("SELECT name FROM sqlite_master WHERE type='table' AND name='" + name + "'")
                .empty();
  }
  // The connection is open, outside any transaction, and takes a write.
  void ExpectUsable() {
    ASSERT_TRUE(conn_->IsOpen());
    EXPECT_NE(sqlite3_get_autocommit(conn_->handle()), 0) << "a transaction was left open";
    EXPECT_NO_THROW(conn_->Exec("CREATE TABLE probe (x); INSERT INTO probe VALUES (1); "
                                "DROP TABLE probe;"));
  }
  int ErrorTraces() const {
    int n = 0;
    for (const auto& t : env_.traces) n += t.rfind("ERROR ", 0) == 0;
    return n;
  }

  SqlMaster sql_{trace_};
  std::optional<sql::Connection> conn_;
};

}  // namespace histconv::testing
