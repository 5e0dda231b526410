// The series of a window: the columns of the items asked for (parameters of params, and of
// the error history on its own time axis), reduced to at most two points per pixel.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "histview/model/dictionaries.h"
#include "histview/model/request_limits.h"
#include "histview/model/window.h"
#include "histview/store/column_cache.h"
#include "histview/store/column_loader.h"
#include "histview/store/time_index.h"

namespace histconv::view {

struct SeriesSources {
  const Dictionaries& dictionaries;
  const TimeIndex& params;
  const std::optional<TimeIndex>& errorHistory;
  ColumnCache& columns;
  // Windows of at most this many rows whose columns are not in the cache are read alone.
  size_t windowRows;
  // Whole columns not in the cache are written by the loader; a request waits this long.
  ColumnLoader& loader;
  std::chrono::milliseconds loadWait;
};

// {"from", "to", "params": set, "errorHistory": set}, each set
// {"x": [...], "series": {"p5": [...], ...}, "rows": N, "reduced": bool}. Keys name items as
// in Item::key ("p" parameters, "e" the error history). While whole columns of the window
// are still being written for their first use, the sets hold the other series and
// "loading": {"keys": [...], "stageText", "done", "total"} names those not written yet and
// how far the writing has come, in rows. RequestError for an unknown key, a window outside
// the history, or more series or pixels than request_limits.h allows.
nlohmann::json SeriesJson(const SeriesSources& sources, const std::vector<std::string>& keys,
                          Window window, int pixels);

}  // namespace histconv::view
