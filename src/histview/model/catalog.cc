#include "histview/model/catalog.h"

#include <algorithm>

#include "histview/model/meta.h"
#include "histview/store/cells.h"
#include "histview/store/tables.h"

namespace histconv::view {

using nlohmann::json;

namespace {

// The parameters of the export list in its stored order, each once, only those with a column.
std::vector<int64_t> ExportedParameters(sql::Connection& db, const Dictionaries& dictionaries) {
  std::vector<int64_t> ids;
  if (!TableExists(db, "ormelia")) return ids;
  sql::Statement s = db.Prepare("SELECT id_dictionary FROM ormelia WHERE dic = 1 ORDER BY rowid;");
  while (s.Step()) {
    auto id = CellInteger(s, 0);
    if (id && dictionaries.params.count(*id) && std::find(ids.begin(), ids.end(), *id) == ids.end()) {
      ids.push_back(*id);
    }
  }
  return ids;
}

}  // namespace

json CatalogJson(sql::Connection& db, const Dictionaries& dictionaries) {
  json params = json::array();
  for (const auto& [id, item] : dictionaries.params) params.push_back(ItemJson(item));
  json settings = json::array();
  for (int64_t id : dictionaries.settingIds) settings.push_back(ItemJson(dictionaries.settings.at(id)));

  std::vector<int64_t> exported = ExportedParameters(db, dictionaries);
  json exportedKeys = json::array();
  for (int64_t id : exported) exportedKeys.push_back(dictionaries.params.at(id).key);
  if (exported.empty()) {
    for (const auto& [id, item] : dictionaries.params) exported.push_back(id);
  }
  // One panel per unit, in the order the units first appear; a unit with more items than a
  // chart stays readable with goes on in a second panel of the same unit.
  std::vector<std::string> units;
  std::vector<std::vector<std::string>> groups;
  for (int64_t id : exported) {
    const Item& item = dictionaries.params.at(id);
    auto it = std::find(units.begin(), units.end(), item.units);
    if (it == units.end()) {
      units.push_back(item.units);
      groups.emplace_back();
      it = units.end() - 1;
    }
    groups[static_cast<size_t>(it - units.begin())].push_back(item.key);
  }
  json panels = json::array();
  for (size_t u = 0; u < units.size(); ++u) {
    const std::string title = units[u].empty() ? "Без единиц" : units[u];
    for (size_t at = 0; at < groups[u].size(); at += kUnitPanelItems) {
      const size_t end = std::min(groups[u].size(), at + kUnitPanelItems);
      json items(std::vector<std::string>(groups[u].begin() + static_cast<std::ptrdiff_t>(at),
                                          groups[u].begin() + static_cast<std::ptrdiff_t>(end)));
      panels.push_back(json{{"title", title}, {"items", items}});
    }
  }
  return json{{"params", params}, {"settings", settings}, {"exported", exportedKeys},
              {"unitPanels", panels}};
}

}  // namespace histconv::view
