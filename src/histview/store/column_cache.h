// The series columns of a history, kept in the viewer's scratch folder: whole columns of
// params or erhist, one value per row of the table's time index with a summary of their
// extremes (histview/store/column_file.h), kept while they fit into a budget of disk space (the
// least recently used go first); and windows of columns read alone, by row id, without
// writing them. Nothing here holds memory that grows with the history.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "db/sqlite.h"
#include "histview/store/column_file.h"
#include "histview/store/time_index.h"
#include "platform/env.h"

namespace histconv::view {

// Reads the rows of index positions [begin, end) of a table's columns (SQL expressions),
// calling back with the position and the statement (its column 1 is the first expression).
// Rows in row id order are one range of row ids; rows out of time order are read as the runs
// of ascending row ids they form.
void ReadIndexedRows(sql::Connection& db, const std::string& table, const std::string& columns,
                     const TimeIndex& index, size_t begin, size_t end,
                     const std::function<void(size_t, const sql::Statement&)>& row);

class ColumnCache {
 public:
  // folder: the scratch folder (ending with a separator) the column files go into.
  ColumnCache(Env& env, std::string dbPath, std::string folder)
      : env_(env), dbPath_(std::move(dbPath)), folder_(std::move(folder)) {}

  // Disk space the cache's files may take, in bytes.
  void SetBudget(uint64_t bytes) { budget_ = bytes; }
  uint64_t Budget() const { return budget_; }
  Env& env() const { return env_; }
  // How many columns are kept.
  size_t Size();
  // Lets every column go (its files go when no request reads it any more).
  void Clear();

  // A new file name stem for a column of a table (never one in use).
  std::string NewStem(const std::string& table, int64_t id);
  // Keeps a column written elsewhere (the index's pass) under a stem from NewStem.
  void Keep(const std::string& table, int64_t id, std::shared_ptr<const ColumnFile> column);

  // The columns (dictionary ids) of a table that are kept; null for the others.
  std::vector<std::shared_ptr<const ColumnFile>> Lookup(const std::string& table,
                                                        const std::vector<int64_t>& ids);
  // The columns (dictionary ids) of a table, written in one pass over the table where they
  // are missing. Requests that miss the same columns at once write them once. The pass
  // tells `rowsWritten` now and then how many rows of the index it has written; what that
  // throws ends the pass, which leaves no file behind.
  std::vector<std::shared_ptr<const ColumnFile>> Columns(
      const std::string& table, const TimeIndex& index, const std::vector<int64_t>& ids,
      const std::function<void(size_t rows)>& rowsWritten = {});
  // The rows [begin, end) of the index (in time order) of the columns: from `loaded` where
  // it holds them, otherwise read from the table.
  std::vector<std::vector<double>> ReadWindow(
      const std::string& table, const TimeIndex& index, const std::vector<int64_t>& ids,
      const std::vector<std::shared_ptr<const ColumnFile>>& loaded, size_t begin,
      size_t end) const;

 private:
  struct Entry {
    std::shared_ptr<const ColumnFile> column;
    uint64_t lastUse = 0;
  };
  void Trim();

  Env& env_;
  std::string dbPath_;
  std::string folder_;
  std::mutex cacheMutex_;
  std::mutex loadMutex_;
  std::map<std::string, Entry> cache_;   // "params:5" -> column
  uint64_t useClock_ = 0;
  uint64_t serial_ = 0;
  uint64_t budget_ = uint64_t{4} << 30;
};

}  // namespace histconv::view
