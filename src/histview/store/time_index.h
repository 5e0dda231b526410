// The time index of a history table: its rows in time order, by row id, so that a window
// of time is a range of rows. The pass over params that builds it also collects the rows
// with events or protections (the charts' markers) and reads the columns the page shows
// first on its way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "db/sqlite.h"
#include "histview/store/index_file.h"
#include "histview/store/series_values.h"
#include "histview/store/time_window.h"

namespace histconv::view {

// The rows of a table in time order: each row's time and row id. Small indexes (and those
// of tests) are held in memory; the index of a history's params lies in a file of the
// scratch folder (histview/store/index_file.h), so that its memory does not grow with the history.
class TimeIndex : public SeriesTimes {
 public:
  TimeIndex() = default;
  TimeIndex(std::vector<int64_t> times, std::vector<int64_t> rowids, bool rowidOrder)
      : times_(std::move(times)), rowids_(std::move(rowids)), rowidOrder_(rowidOrder) {}
  TimeIndex(std::shared_ptr<const IndexFile> file, bool rowidOrder)
      : file_(std::move(file)), rowidOrder_(rowidOrder) {}

  size_t size() const override { return file_ ? file_->size() : times_.size(); }
  bool empty() const { return size() == 0; }
  // Whether the row ids ascend along the times.
  bool RowidOrder() const { return rowidOrder_; }
  int64_t Time(size_t i) const override { return file_ ? file_->At(i).time : times_[i]; }
  int64_t Rowid(size_t i) const { return file_ ? file_->At(i).rowid : rowids_[i]; }
  std::vector<int64_t> Times(size_t begin, size_t end) const override;
  std::vector<int64_t> Rowids(size_t begin, size_t end) const;
  // The first row of [lo, hi) at or after t: in memory searched from lo outwards (the
  // reducer's searches end near where they begin), in a file within the one chunk it lies in.
  size_t LowerBound(int64_t t, size_t lo, size_t hi) const override;
  // The first row from lo on at or after t (size() when none), searched over the whole
  // index (in a file: within the one chunk it lies in).
  size_t Find(int64_t t, size_t lo) const;

 private:
  std::vector<int64_t> times_, rowids_;
  std::shared_ptr<const IndexFile> file_;
  bool rowidOrder_ = true;
};

// The index range [begin, end) of a window.
std::pair<size_t, size_t> Range(const TimeIndex& index, Window window);
// The first and the last time; absent for an index without rows.
std::optional<Window> Whole(const TimeIndex& index);

// A row of params with a non-zero event or protection.
struct Marker {
  int64_t time;
  int64_t event;
  int64_t defense;
};

struct ParamsIndex {
  TimeIndex index;
  std::vector<Marker> markers;         // in time order
  int64_t unreadableTimes = 0;         // rows left out: their DTime is no date-time
  std::vector<int64_t> loadedIds;      // the columns written into the cache on the way
};

// How far the pass has come: rows read, and the rows to expect (0: not known).
using IndexProgress = std::function<void(uint64_t done, uint64_t total)>;

class ColumnCache;

// One pass over params. Of `preload`, as many columns as the cache's budget holds are
// written into `columns` on the way (none when it is null, or when the rows are out of time
// order: those columns are written in time order when first asked for). With `columns`,
// the index goes into a file of its folder; without, it is held in memory. Throws Error
// when params lacks DTime, ID_Events or ID_Defenses.
ParamsIndex ReadParamsIndex(sql::Connection& db, const std::vector<int64_t>& preload,
                            ColumnCache* columns, const IndexProgress& progress = {});

// The index of the error history (erhist); absent when there is none or it has no row with
// a time.
std::optional<TimeIndex> ReadErrorHistoryIndex(sql::Connection& db);

}  // namespace histconv::view
