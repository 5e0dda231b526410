#include "histview/model/meta.h"

#include <vector>

#include "common/error.h"
#include "histview/store/cells.h"

namespace histconv::view {

using nlohmann::json;

json ItemJson(const Item& item) {
  return json{{"key", item.key},   {"dic", item.dic},     {"id", item.id},
              {"name", item.name}, {"title", item.title}, {"units", item.units}};
}

namespace {

json PanelJson(const Panel& panel) {
  json items = json::array();
  for (const Item& item : panel.items) items.push_back(ItemJson(item));
  json problems = json::array();
  for (const std::string& problem : panel.problems) problems.push_back(problem);
  return json{{"name", panel.name}, {"title", panel.title}, {"items", items},
              {"problems", problems}};
}

}  // namespace

void WriteHeaderContext(ContextReader& context, json& header, json& problems) {
  // The settings snapshot; entries 0, 2 and 3 are the well, cluster and field numbers. The
  // values stay numbers of the page's kind (1234.0), not integers.
  try {
    const std::vector<ContextItem> items = context.SettingItems();
    std::vector<int64_t> ids;
    for (const ContextItem& item : items) {
      if (!item.id) throw Error("ormelia: id_dictionary не является целым числом");
      ids.push_back(*item.id);
    }
    if (!items.empty()) {
      if (const std::optional<SettingsRow> row = context.LastSettings(ids)) {
        json snapshot = json::array();
        for (size_t i = 0; i < items.size(); ++i) {
          const std::optional<int64_t>& v = (*row)[i];
          snapshot.push_back(json{{"name", items[i].name},
                                  {"value", v ? json(static_cast<double>(*v)) : json(nullptr)}});
        }
        header["snapshot"] = snapshot;
        const char* keys[] = {"well", nullptr, "cluster", "field"};
        for (size_t k = 0; k < 4 && k < snapshot.size(); ++k) {
          if (keys[k]) header[keys[k]] = snapshot[k]["value"];
        }
      }
    }
  } catch (const std::exception& e) {
    problems.push_back(std::string("номера скважины, куста и месторождения не прочитаны: ") +
                       e.what());
  }
  // The controller version: a history without a readable one shows none.
  try {
    if (const std::optional<int64_t> version = context.ControllerVersion()) {
      header["version"] = *version;
    }
  } catch (const std::exception&) {
  }
}

json BuildMeta(const MetaSources& sources) {
  json problems = json::array();
  json header;
  header["source"] = sources.sourceName;
  header["records"] = static_cast<int64_t>(sources.params.index.size());
  if (sources.params.unreadableTimes > 0) {
    problems.push_back("строк params без читаемого времени: " +
                       std::to_string(sources.params.unreadableTimes) + " (не показаны)");
  }
  if (auto whole = Whole(sources.params.index)) {
    header["first"] = TimeText(whole->from);
    header["last"] = TimeText(whole->to);
    header["from"] = whole->from;
    header["to"] = whole->to;
  }
  WriteHeaderContext(sources.context, header, problems);

  json charts = json::array();
  for (const Panel& panel : sources.layout.charts) {
    for (const std::string& p : panel.problems) {
      problems.push_back("график «" + panel.title + "»: " + p);
    }
    charts.push_back(PanelJson(panel));
  }
  json bookmarks = json::array();
  for (const Panel& panel : sources.layout.bookmarks) bookmarks.push_back(PanelJson(panel));

  json params = json::object();
  for (const auto& [id, item] : sources.dictionaries.params) params[item.key] = ItemJson(item);
  json erhist = json::array();
  if (sources.errorHistory) {
    for (const auto& [id, item] : sources.dictionaries.params) {
      Item e = item;
      e.dic = 2;
      e.key = "e" + std::to_string(id);
      erhist.push_back(ItemJson(e));
    }
  }
  const size_t errorRows = sources.errorHistory ? sources.errorHistory->size() : 0;
  return json{{"header", header},
              {"charts", charts},
              {"bookmarks", bookmarks},
              {"params", params},
              {"errorHistory", json{{"rows", errorRows}, {"items", erhist}}},
              {"settingRows", sources.settingRows},
              {"markers", sources.params.markers.size()},
              {"problems", problems}};
}

}  // namespace histconv::view
