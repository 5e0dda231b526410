// What the page asks for first: the header (source, records, first and last time, well,
// cluster and field numbers, controller version), the panels of charts and bookmarks, the
// items that can be shown, the counts of the error history, settings rows and markers, and
// what could not be shown.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "export/context_reader.h"
#include "histview/model/dictionaries.h"
#include "histview/model/layout.h"
#include "histview/store/time_index.h"

namespace histconv::view {

struct MetaSources {
  const std::string& sourceName;
  const ParamsIndex& params;   // its columns are not used
  const std::optional<TimeIndex>& errorHistory;
  const Dictionaries& dictionaries;
  ContextReader& context;   // the settings snapshot and the controller version
  const Layout& layout;
  int64_t settingRows = 0;
};

nlohmann::json BuildMeta(const MetaSources& sources);

// An item of the dictionaries as the page knows it: key, dictionary, id, name, title, units.
nlohmann::json ItemJson(const Item& item);

// The header's settings snapshot (the values of the ormelia settings items in the last
// settings row, with the well, cluster and field numbers) and the controller version; why
// the snapshot could not be read goes to the problems.
void WriteHeaderContext(ContextReader& context, nlohmann::json& header, nlohmann::json& problems);

}  // namespace histconv::view
