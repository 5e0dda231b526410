// Whole columns written into the column cache behind the requests that need them. The first
// use of a column on a long history reads the whole table, seconds at millions of records:
// that is no slow request but a column on its way. A request hands the columns it misses to
// the loader, which writes them on a thread of its own, one pass over a table at a time
// (every column waiting when a pass begins goes into it), and waits a moment for them. A
// pass that takes longer goes on behind the answer, which tells how far it has come; the
// same request asked again gets the columns once they are written.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "histview/store/column_cache.h"
#include "histview/store/column_file.h"
#include "histview/store/time_index.h"

namespace histconv::view {

class ColumnLoader {
 public:
  explicit ColumnLoader(ColumnCache& cache) : cache_(cache) {}
  ~ColumnLoader() { Stop(); }
  ColumnLoader(const ColumnLoader&) = delete;
  ColumnLoader& operator=(const ColumnLoader&) = delete;

  struct Result {
    // The columns, in the order of the ids; null where one is still being written.
    std::vector<std::shared_ptr<const ColumnFile>> columns;
    // The ids still being written, and how far the passes that write them have come, in
    // rows: the pass under way and, when they wait for the next one, that pass too.
    std::vector<int64_t> loading;
    uint64_t done = 0;
    uint64_t total = 0;
  };

  // The columns (dictionary ids) of a table over its time index, which must outlive the
  // loader: at once when they are kept, else once they are written if that takes no longer
  // than `wait`, else what is still being written. When their pass failed, its failure is
  // thrown to one request that asks for them (a later request tries again).
  Result Get(const std::string& table, const TimeIndex& index, const std::vector<int64_t>& ids,
             std::chrono::milliseconds wait);

  // Ends the pass under way (its files go) and the loader's thread; nothing is written after.
  void Stop();

 private:
  struct Pass {
    std::string table;
    const TimeIndex* index = nullptr;
    std::set<int64_t> ids;
  };
  // The loader's thread: the waiting passes, one after another, until Stop.
  void Run();
  // The column from the pass just finished, or null (under mutex_).
  std::shared_ptr<const ColumnFile> Written(const std::string& table, int64_t id) const;
  bool Running(const std::string& table, int64_t id) const;

  ColumnCache& cache_;
  std::mutex mutex_;
  std::condition_variable changed_;       // a pass ended, a pass is waiting, or Stop
  std::map<std::string, Pass> waiting_;   // by table: the columns of its next pass
  std::optional<Pass> running_;
  std::atomic<uint64_t> runningRows_{0};  // rows the pass under way has written
  // The columns of the last pass of each table, kept for the requests that wait for them
  // even when the cache's budget lets them go at once.
  std::map<std::string, std::map<int64_t, std::shared_ptr<const ColumnFile>>> written_;
  std::map<std::pair<std::string, int64_t>, std::exception_ptr> failures_;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

}  // namespace histconv::view
