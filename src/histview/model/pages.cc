#include "histview/model/pages.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <unordered_map>

#include "histview/model/json_number.h"
#include "histview/parts/read_sqlite.h"
#include "histview/store/cells.h"
#include "histview/store/tables.h"

namespace histconv::view {

using nlohmann::json;

json MarkersJson(const std::vector<Marker>& markers, const Dictionaries& dictionaries,
                 const std::optional<Window>& whole, Window window, int limit) {
  window = CheckWindow(whole, window.from, window.to);
  auto begin = std::lower_bound(markers.begin(), markers.end(), window.from,
                                [](const Marker& m, int64_t t) { return m.time < t; });
  auto end = std::upper_bound(begin, markers.end(), window.to,
                              [](int64_t t, const Marker& m) { return t < m.time; });
  const size_t count = static_cast<size_t>(end - begin);
  const size_t shown = std::min<size_t>(count, static_cast<size_t>(std::max(limit, 0)));
  json list = json::array();
  for (size_t k = 0; k < shown; ++k) {
    // Spread evenly over the window's markers when there are more than the limit.
    const Marker& m = *(begin + static_cast<std::ptrdiff_t>(shown == count ? k : k * count / shown));
    json item{{"t", m.time}, {"time", TimeText(m.time)}};
    std::string title;
    if (m.event != 0) {
      item["event"] = m.event;
      title = dictionaries.EventText(m.event);
    }
    if (m.defense != 0) {
      item["defense"] = m.defense;
      title += (title.empty() ? "" : "; ") + std::string("защита: ") +
               dictionaries.DefenseText(m.defense);
    }
    item["title"] = title;
    list.push_back(std::move(item));
  }
  return json{{"total", count}, {"markers", list}};
}

json GridPageJson(const GridSources& sources, Window window, int64_t offset, int limit) {
  if (limit < 1 || limit > 1000) throw RequestError("строк на странице должно быть от 1 до 1000");
  if (offset < 0) throw RequestError("смещение не может быть отрицательным");
  const TimeIndex& index = sources.index;
  const Dictionaries& dictionaries = sources.dictionaries;
  window = CheckWindow(Whole(index), window.from, window.to);
  auto [begin, end] = Range(index, window);
  const int64_t total = static_cast<int64_t>(end - begin);
  json columns = json::array({json{{"key", "time"}, {"title", "Время"}, {"units", ""}},
                              json{{"key", "event"}, {"title", "Событие"}, {"units", ""}},
                              json{{"key", "defense"}, {"title", "Защита"}, {"units", ""}},
                              json{{"key", "ksu"}, {"title", "Состояние КСУ"}, {"units", ""}},
                              json{{"key", "pupch"}, {"title", "Состояние ПУПЧ"}, {"units", ""}}});
  for (int64_t id : sources.gridIds) {
    const Item& item = dictionaries.params.at(id);
    columns.push_back(json{{"key", item.key}, {"title", item.title}, {"units", item.units}});
  }
  json rows = json::array();
  const size_t first = begin + static_cast<size_t>(std::min<int64_t>(offset, total));
  const size_t last = std::min(end, first + static_cast<size_t>(limit));
  if (first < last) {
    // The page's rows by row id, through the grid loader's query into a table.
    std::string sql = "SELECT rowid, DTime, ID_Events, ID_Defenses, KOD_KSU, KOD_PUPCH";
    for (int64_t id : sources.gridIds) sql += ", " + ColumnName(id);
    sql += " FROM params WHERE rowid IN (";
    const std::vector<int64_t> rowids = index.Rowids(first, last);
    const std::vector<int64_t> times = index.Times(first, last);
    for (size_t i = first; i < last; ++i) {
      sql += (i == first ? "" : ",") + std::to_string(rowids[i - first]);
    }
    sql += ");";
    DataTable table = ReadSqlite::GetData(sources.dbPath, sql);
    std::unordered_map<std::string, const std::vector<std::string>*> byRowid;
    for (const auto& row : table.rows) byRowid[row[0]] = &row;
    auto code = [](const std::string& text) -> int64_t {
      int64_t v = 0;
      auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
      return ec == std::errc() && end == text.data() + text.size() ? v : 0;
    };
    for (size_t i = first; i < last; ++i) {
      auto it = byRowid.find(std::to_string(rowids[i - first]));
      if (it == byRowid.end()) continue;
      const auto& r = *it->second;
      json row = json::array();
      row.push_back(r[1]);
      const int64_t event = code(r[2]), defense = code(r[3]);
      row.push_back(event != 0 ? dictionaries.EventText(event) : "");
      row.push_back(defense != 0 ? dictionaries.DefenseText(defense) : "");
      row.push_back(dictionaries.StatusText(1, code(r[4])));
      row.push_back(dictionaries.StatusText(2, code(r[5])));
      for (size_t c = 6; c < r.size(); ++c) row.push_back(r[c]);
      rows.push_back(json{{"t", times[i - first]}, {"cells", row}});
    }
  }
  return json{{"total", total}, {"offset", offset}, {"columns", columns}, {"rows", rows}};
}

json SettingChangesJson(const std::string& dbPath, const Dictionaries& dictionaries,
                        int64_t offset, int limit) {
  if (limit < 1 || limit > 1000) throw RequestError("строк на странице должно быть от 1 до 1000");
  if (offset < 0) throw RequestError("смещение не может быть отрицательным");
  json rows = json::array();
  int64_t total = 0;
  if (dictionaries.hasSettings) {
    sql::Connection db = OpenHistory(dbPath, sql::Connection::Access::kAny);
    total = SettingRows(db);
    const std::vector<int64_t>& ids = dictionaries.settingIds;
    std::string sql = "SELECT ID, User_interface, User_right, Id_settings_dic, Value_old, Value_new";
    for (int64_t id : ids) sql += ", " + ColumnName(id);
    // One row before the page, to tell what the first row of the page changed.
    const int64_t start = std::max<int64_t>(offset - 1, 0);
    sql += " FROM settings ORDER BY rowid LIMIT " + std::to_string(limit + (offset > 0 ? 1 : 0)) +
           " OFFSET " + std::to_string(start) + ";";
    sql::Statement s = db.Prepare(sql);
    std::vector<double> previous;
    bool havePrevious = false;
    int64_t n = start;
    while (s.Step()) {
      std::vector<double> current;
      for (size_t k = 0; k < ids.size(); ++k) {
        current.push_back(CellNumber(s, static_cast<int>(k) + 6));
      }
      if (n >= offset) {
        json changes = json::array();
        auto addChange = [&](const Item& item, double from, double to) {
          changes.push_back(json{{"key", item.key},
                                 {"title", item.title},
                                 {"units", item.units},
                                 {"from", NumberOrNull(from)},
                                 {"to", NumberOrNull(to)},
                                 {"fromText", dictionaries.SettingText(item, from)},
                                 {"toText", dictionaries.SettingText(item, to)}});
        };
        if (havePrevious) {
          for (size_t k = 0; k < ids.size(); ++k) {
            const double a = previous[k], b = current[k];
            if (a == b || (std::isnan(a) && std::isnan(b))) continue;
            addChange(dictionaries.settings.at(ids[k]), a, b);
          }
        } else if (auto id = CellInteger(s, 3); id && dictionaries.settings.count(*id)) {
          // The first row: the change it records itself.
          addChange(dictionaries.settings.at(*id), CellNumber(s, 4), CellNumber(s, 5));
        }
        json row{{"n", n + 1},
                 {"id", s.CellText(0)},
                 {"operator", s.CellText(1)},
                 {"access", s.CellText(2)},
                 {"changes", changes}};
        if (auto id = CellInteger(s, 3); id && dictionaries.settings.count(*id)) {
          row["recorded"] = dictionaries.settings.at(*id).title;
        }
        rows.push_back(std::move(row));
      }
      previous = std::move(current);
      havePrevious = true;
      ++n;
    }
  }
  return json{{"total", total}, {"offset", offset}, {"rows", rows}};
}

int64_t SettingRows(sql::Connection& db) {
  sql::Statement s = db.Prepare("SELECT count(*) FROM settings;");
  return s.Step() ? s.ColumnInt64(0) : 0;
}

}  // namespace histconv::view
