#include "histview/model/layout.h"

#include <algorithm>

#include "histview/store/cells.h"
#include "histview/store/tables.h"

namespace histconv::view {

namespace {

// The items of a chart or a bookmark group (the statement's parameter); a row that names no
// item of the dictionaries becomes a problem.
void ReadItems(sql::Connection& db, const Dictionaries& dictionaries, const std::string& sql,
               int64_t group, Panel& panel) {
  sql::Statement s = db.Prepare(sql);
  s.BindInt64(1, group);
  while (s.Step()) {
    auto dic = CellInteger(s, 0);
    auto id = CellInteger(s, 1);
    std::optional<Item> item;
    if (dic && id && (*dic == 0 || *dic == 1)) {
      item = dictionaries.FindItem(static_cast<int>(*dic), *id);
    }
    if (!item) {
      panel.problems.push_back("элемент dic=" + s.CellText(0) + " id=" + s.CellText(1) +
                               " не найден в словарях");
      continue;
    }
    panel.items.push_back(*item);
  }
}

// One panel per row of a list table (ID, Name, Title), in ID order, with its items.
std::vector<Panel> ReadPanels(sql::Connection& db, const Dictionaries& dictionaries,
                              const std::string& listTable, const std::string& itemsSql) {
  std::vector<Panel> panels;
  sql::Statement list = db.Prepare("SELECT ID, Name, Title FROM " + listTable + " ORDER BY ID;");
  while (list.Step()) {
    auto id = CellInteger(list, 0);
    if (!id) continue;
    Panel panel{list.CellText(1), list.CellText(2), {}, {}};
    if (panel.title.empty()) panel.title = panel.name;
    ReadItems(db, dictionaries, itemsSql, *id, panel);
    panels.push_back(std::move(panel));
  }
  return panels;
}

}  // namespace

std::vector<int64_t> PageParameters(sql::Connection& db, const Dictionaries& dictionaries) {
  std::vector<int64_t> ids;
  auto add = [&](const std::string& sql) {
    sql::Statement s = db.Prepare(sql);
    while (s.Step()) {
      auto id = CellInteger(s, 0);
      if (id && dictionaries.params.count(*id) &&
          std::find(ids.begin(), ids.end(), *id) == ids.end()) {
        ids.push_back(*id);
      }
    }
  };
  if (TableExists(db, "chart") && TableExists(db, "chart_list")) {
    add("SELECT id_dictionary FROM chart WHERE dic = 1 AND id_chart_list IN "
        "(SELECT ID FROM chart_list) ORDER BY ID;");
  }
  if (ids.empty() && TableExists(db, "params_required")) {
    add("SELECT id_dictionary FROM params_required ORDER BY ID;");
  }
  if (TableExists(db, "bookmarks") && TableExists(db, "bookmarks_list")) {
    add("SELECT id_dictionary FROM bookmarks WHERE dic = 1 AND id_bm_group IN "
        "(SELECT ID FROM bookmarks_list) ORDER BY id_bm_group, ID;");
  }
  return ids;
}

Layout ReadLayout(sql::Connection& db, const Dictionaries& dictionaries) {
  Layout layout;
  if (TableExists(db, "chart_list") && TableExists(db, "chart")) {
    layout.charts = ReadPanels(
        db, dictionaries, "chart_list",
        "SELECT dic, id_dictionary FROM chart WHERE id_chart_list = ? ORDER BY ID;");
  }
  if (layout.charts.empty() && TableExists(db, "params_required")) {
    // No chart defined: one panel per required parameter.
    sql::Statement s = db.Prepare("SELECT id_dictionary FROM params_required ORDER BY ID;");
    while (s.Step()) {
      auto id = CellInteger(s, 0);
      std::optional<Item> item = id ? dictionaries.FindItem(1, *id) : std::nullopt;
      if (!item) continue;
      layout.charts.push_back(Panel{item->name, item->title, {*item}, {}});
    }
  }
  if (TableExists(db, "bookmarks_list") && TableExists(db, "bookmarks")) {
    layout.bookmarks = ReadPanels(
        db, dictionaries, "bookmarks_list",
        "SELECT dic, id_dictionary FROM bookmarks WHERE id_bm_group = ? ORDER BY ID;");
  }
  if (TableExists(db, "grid_params")) {
    sql::Statement s = db.Prepare("SELECT id_dictionary FROM grid_params ORDER BY ID;");
    while (s.Step()) {
      auto id = CellInteger(s, 0);
      if (id && dictionaries.params.count(*id)) layout.gridIds.push_back(*id);
    }
  }
  if (layout.gridIds.empty()) {
    for (const auto& [id, item] : dictionaries.params) layout.gridIds.push_back(id);
  }
  return layout;
}

}  // namespace histconv::view
