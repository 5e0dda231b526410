// The series columns of a history in memory: whole columns of params or erhist, one value
// per row of the table's time index, kept while they fit into a budget (the least recently
// used go first), and windows of columns read alone, by row id, without loading them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "histview/time_index.h"

namespace histconv::view {

struct Column {
  std::vector<double> values;   // one per indexed row; NaN where the cell holds no number
  uint64_t lastUse = 0;
};

class ColumnCache {
 public:
  explicit ColumnCache(std::string dbPath) : dbPath_(std::move(dbPath)) {}

  // Memory the cache may hold, in bytes.
  void SetBudget(size_t bytes) { budget_ = bytes; }
  size_t Budget() const { return budget_; }
  // How many columns are in memory.
  size_t Size();

  // A column read on the way of the index's pass; it goes first when the budget is short.
  void Preload(const std::string& table, int64_t id, std::vector<double> values);

  // The columns (dictionary ids) of a table that are in memory; null for the others.
  std::vector<std::shared_ptr<const Column>> Lookup(const std::string& table,
                                                    const std::vector<int64_t>& ids);
  // The columns (dictionary ids) of a table, loaded in one pass over the table where they
  // are missing. Requests that miss the same columns at once load them once.
  std::vector<std::shared_ptr<const Column>> Columns(const std::string& table,
                                                     const TimeIndex& index,
                                                     const std::vector<int64_t>& ids);
  // The rows [begin, end) of the index (in row id order) of the columns: from `loaded` where
  // it holds them, otherwise read from the table.
  std::vector<std::vector<double>> ReadWindow(
      const std::string& table, const TimeIndex& index, const std::vector<int64_t>& ids,
      const std::vector<std::shared_ptr<const Column>>& loaded, size_t begin, size_t end) const;

 private:
  void Trim();

  std::string dbPath_;
  std::mutex cacheMutex_;
  std::mutex loadMutex_;
  std::map<std::string, std::shared_ptr<Column>> cache_;   // "params:5" -> column
  uint64_t useClock_ = 0;
  size_t budget_ = 192u << 20;
};

}  // namespace histconv::view
