// Builds small history databases for the tests: the twenty fixed tables with their
// exact creation statements, dictionary rows, ormelia items, and params/settings tables
// built from the dictionaries.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "db/sqlite.h"

namespace histconv::testing {

// A cell value: empty (NULL), integer, real or text.
using Cell = std::variant<std::monostate, int64_t, double, std::string>;
inline const Cell kNull{};

class HistoryBuilder {
 public:
  // Creates a new database file with the twenty fixed tables (an existing file is replaced).
  explicit HistoryBuilder(const std::string& path);

  HistoryBuilder& Param(int64_t id, const std::string& name, int degree = 0);
  HistoryBuilder& Setting(int64_t id, const std::string& name);
  HistoryBuilder& Ormelia(const std::string& name, int64_t dic, Cell id_dictionary);
  // Creates params and settings with one REAL column per dictionary id (ascending).
  HistoryBuilder& CreateParams();
  HistoryBuilder& CreateSettings();
  // A params row: ID, DTime, then one cell per params column in ascending id order.
  HistoryBuilder& ParamsRow(int64_t id, Cell dtime, const std::vector<Cell>& values);
  // A settings row: ID, then one cell per settings column in ascending id order.
  HistoryBuilder& SettingsRow(int64_t id, const std::vector<Cell>& values);
  HistoryBuilder& Exec(const std::string& sql);

  sql::Connection& db() { return db_; }
  void Close() { db_.Close(); }

 private:
  std::vector<int64_t> Ids(const std::string& table);
  void InsertRow(const std::string& table, const std::string& head, const std::string& headMarks,
                 const std::vector<Cell>& headCells, const std::string& dictionary,
                 const std::vector<Cell>& values);
  sql::Connection db_;
};

void Bind(sql::Statement& st, int index, const Cell& cell);

// The standard history of the export tests:
//   settings 10..14, ormelia settings items "Скв" (well), "reserve", "cluster", "field",
//   "e4" in that order, last settings row 345, 1, 12, 7, 17 (an earlier row differs);
//   params 1 "Version", 2 "p_I", 3 "p_U", 4 "p_T"; ormelia parameter items "iPump" (p3)
//   and "temp" (p4); params rows:
//     ID 1  2016.10.25 12:00:00  version 160101001  p_I 10.5  p_U 380  p_T 12.5
//     ID 2  2016.10.25 12:01:00  version 160101001  p_I 11    p_U NULL p_T 1E-06
//     ID 3  2016.10.25 12:02:00  version 160101001  p_I 12    p_U 5    p_T -0.25
// Returns the builder (open) so that a test can change it before closing.
HistoryBuilder MakeStandardHistory(const std::string& path, int64_t version = 160101001);

}  // namespace histconv::testing
