// Everything a page can pick to draw: every parameter and setting of the dictionaries with
// its title and units, the parameters the export carries (the ormelia list), and panels of
// those parameters grouped by units, for a history whose makers defined no chart.
#pragma once

#include <nlohmann/json.hpp>

#include "db/sqlite.h"
#include "histview/model/dictionaries.h"

namespace histconv::view {

// {"params": [item...], "settings": [item...], "exported": ["p3", ...],
//  "unitPanels": [{"title": "А", "items": ["p2", ...]}, ...]}
// An item is {"key", "dic", "id", "name", "title", "units"}. The unit panels hold the
// exported parameters (all parameters when the export names none), one panel per unit in
// the order the units first appear, at most kUnitPanelItems items each.
nlohmann::json CatalogJson(sql::Connection& db, const Dictionaries& dictionaries);

inline constexpr size_t kUnitPanelItems = 12;

}  // namespace histconv::view
