// How the history's makers want it shown: the panels of charts (chart_list and chart), the
// bookmark groups (bookmarks_list and bookmarks) and the grid's columns (grid_params), and
// the parameters the page shows first.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "db/sqlite.h"
#include "histview/model/dictionaries.h"

namespace histconv::view {

// A chart or a bookmark group: its items, and the rows that name no item of the
// dictionaries.
struct Panel {
  std::string name;
  std::string title;   // the name where the title is empty
  std::vector<Item> items;
  std::vector<std::string> problems;
};

struct Layout {
  // One panel per chart_list row; without any, one per required parameter.
  std::vector<Panel> charts;
  std::vector<Panel> bookmarks;
  // The grid's parameters: grid_params, in order; every parameter when it names none.
  std::vector<int64_t> gridIds;
};

// The parameters the page can show: of the charts (else of params_required), then of the
// bookmark groups, each once.
std::vector<int64_t> PageParameters(sql::Connection& db, const Dictionaries& dictionaries);

Layout ReadLayout(sql::Connection& db, const Dictionaries& dictionaries);

}  // namespace histconv::view
