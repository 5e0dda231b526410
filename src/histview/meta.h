// What the page asks for first: the header (source, records, first and last time, well,
// cluster and field numbers, controller version), the panels of charts and bookmarks, the
// items that can be shown, the counts of the error history, settings rows and markers, and
// what could not be shown.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "histview/context_reader.h"
#include "histview/dictionaries.h"
#include "histview/layout.h"
#include "histview/time_index.h"

namespace histconv::view {

struct MetaSources {
  const std::string& sourceName;
  const ParamsIndex& params;   // its columns are not used
  const std::optional<TimeIndex>& errorHistory;
  const Dictionaries& dictionaries;
  const HeaderContext& context;
  const Layout& layout;
  int64_t settingRows = 0;
};

nlohmann::json BuildMeta(const MetaSources& sources);

}  // namespace histconv::view
