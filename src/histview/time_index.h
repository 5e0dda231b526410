// The time index of a history table: its rows in time order, by row id, so that a window
// of time is a range of rows. The pass over params that builds it also collects the rows
// with events or protections (the charts' markers) and reads the columns the page shows
// first on its way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "db/sqlite.h"
#include "histview/window.h"

namespace histconv::view {

struct TimeIndex {
  std::vector<int64_t> times;
  std::vector<int64_t> rowids;
  bool rowidOrder = true;   // rowids ascend along the times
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
// order: those columns are written in time order when first asked for). Throws Error when
// params lacks DTime, ID_Events or ID_Defenses.
ParamsIndex ReadParamsIndex(sql::Connection& db, const std::vector<int64_t>& preload,
                            ColumnCache* columns, const IndexProgress& progress = {});

// The index of the error history (erhist); absent when there is none or it has no row with
// a time.
std::optional<TimeIndex> ReadErrorHistoryIndex(sql::Connection& db);

}  // namespace histconv::view
