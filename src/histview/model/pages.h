// The pages of a window the viewer lists beside its charts: the markers (rows with events
// or protections), the grid (rows of params with texts for their codes) and the settings
// history (each row with what it changed).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "db/sqlite.h"
#include "histview/model/dictionaries.h"
#include "histview/model/window.h"
#include "histview/store/time_index.h"

namespace histconv::view {

// Markers of the window: at most `limit`, spread evenly; {"total", "markers"}.
nlohmann::json MarkersJson(const std::vector<Marker>& markers, const Dictionaries& dictionaries,
                           const std::optional<Window>& whole, Window window, int limit);

struct GridSources {
  const std::string& dbPath;
  const TimeIndex& index;                // of params
  const Dictionaries& dictionaries;
  const std::vector<int64_t>& gridIds;   // the parameters' columns after the codes
};

// Rows [offset, offset + limit) of the window: {"total", "offset", "columns", "rows"}.
nlohmann::json GridPageJson(const GridSources& sources, Window window, int64_t offset,
                            int limit);

// Rows [offset, offset + limit) of the settings history, each with the settings that
// changed from the previous row: {"total", "offset", "rows"}.
nlohmann::json SettingChangesJson(const std::string& dbPath, const Dictionaries& dictionaries,
                                  int64_t offset, int limit);

// The rows of the settings history.
int64_t SettingRows(sql::Connection& db);

}  // namespace histconv::view
