#include "histview/time_index.h"

#include <algorithm>
#include <set>
#include <string>

#include "common/error.h"
#include "common/progress_meter.h"
#include "histview/cells.h"
#include "histview/tables.h"

namespace histconv::view {

std::pair<size_t, size_t> Range(const TimeIndex& index, Window window) {
  auto begin = std::lower_bound(index.times.begin(), index.times.end(), window.from);
  auto end = std::upper_bound(begin, index.times.end(), window.to);
  return {static_cast<size_t>(begin - index.times.begin()),
          static_cast<size_t>(end - index.times.begin())};
}

std::optional<Window> Whole(const TimeIndex& index) {
  if (index.times.empty()) return std::nullopt;
  return Window{index.times.front(), index.times.back()};
}

ParamsIndex ReadParamsIndex(sql::Connection& db, const std::vector<int64_t>& preload,
                            size_t budget) {
  const std::set<std::string> columns = TableColumns(db, "params");
  for (const char* c : {"DTime", "ID_Events", "ID_Defenses"}) {
    if (columns.count(c) == 0) throw Error(std::string("в таблице params нет столбца ") + c);
  }
  ParamsIndex out;
  TimeIndex& index = out.index;
  // The rows to expect, from the row ids (the table's rowids are its record numbers): room
  // for all of them at once, since growing vectors of a million rows step by step copies
  // them and touches fresh memory at every step.
  uint64_t span = 0;
  {
    // Two subqueries: each reads one end of the table's tree; min() and max() in one
    // aggregate would read the whole table.
    sql::Statement s = db.Prepare(
        "SELECT (SELECT min(rowid) FROM params), (SELECT max(rowid) FROM params);");
    if (s.Step() && s.ColumnType(0) == SQLITE_INTEGER) {
      span = static_cast<uint64_t>(s.ColumnInt64(1)) - static_cast<uint64_t>(s.ColumnInt64(0)) + 1;
    }
  }
  const size_t expected = span <= (uint64_t{1} << 26) ? static_cast<size_t>(span) : 0;
  // As many of the page's columns as the budget holds; the others are loaded on first use.
  std::vector<int64_t> ids = preload;
  const uint64_t fit = budget / (sizeof(double) * std::max<uint64_t>(span, 1));
  if (ids.size() > fit) ids.resize(static_cast<size_t>(fit));
  std::string sql = "SELECT rowid, DTime, ID_Events, ID_Defenses";
  for (int64_t id : ids) sql += ", " + ColumnName(id);
  sql::Statement s = db.Prepare(sql + " FROM params ORDER BY rowid;");
  std::vector<std::vector<double>> loaded(ids.size());
  index.times.reserve(expected);
  index.rowids.reserve(expected);
  for (auto& values : loaded) values.reserve(expected);
  // The viewer shows how far this pass has come (the stage "indexing").
  ProgressMeter* meter = nullptr;
  if (ProgressMeter::IsWatched()) {
    meter = &ProgressMeter::Of(ProgressStage::kIndexing);
    meter->Begin(span);
  }
  uint64_t stepped = 0;
  while (s.Step()) {
    if (meter && (++stepped & 0x3fff) == 0) meter->Set(stepped);
    std::optional<int64_t> t = CellTime(s.ColumnTextView(1));
    if (!t) {
      ++out.unreadableTimes;
      continue;
    }
    const int64_t event = CellInteger(s, 2).value_or(0);
    const int64_t defense = CellInteger(s, 3).value_or(0);
    if (event != 0 || defense != 0) out.markers.push_back({*t, event, defense});
    index.times.push_back(*t);
    index.rowids.push_back(s.ColumnInt64(0));
    for (size_t k = 0; k < loaded.size(); ++k) {
      loaded[k].push_back(CellNumber(s, static_cast<int>(k) + 4));
    }
  }
  if (meter) meter->Set(stepped);
  if (std::is_sorted(index.times.begin(), index.times.end())) {
    for (auto& values : loaded) values.shrink_to_fit();
  } else {
    // Rows recorded out of time order: the index and the columns read on the way are put
    // in time order.
    std::vector<size_t> order(index.times.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return index.times[a] < index.times[b]; });
    TimeIndex sorted;
    sorted.times.reserve(order.size());
    sorted.rowids.reserve(order.size());
    for (size_t i : order) {
      sorted.times.push_back(index.times[i]);
      sorted.rowids.push_back(index.rowids[i]);
    }
    index.times.swap(sorted.times);
    index.rowids.swap(sorted.rowids);
    index.rowidOrder = false;
    for (auto& values : loaded) {
      std::vector<double> inOrder;
      inOrder.reserve(order.size());
      for (size_t i : order) inOrder.push_back(values[i]);
      values = std::move(inOrder);
    }
    std::stable_sort(out.markers.begin(), out.markers.end(),
                     [](const Marker& a, const Marker& b) { return a.time < b.time; });
  }
  index.times.shrink_to_fit();
  index.rowids.shrink_to_fit();
  out.markers.shrink_to_fit();
  out.loadedIds = std::move(ids);
  out.loaded = std::move(loaded);
  return out;
}

std::optional<TimeIndex> ReadErrorHistoryIndex(sql::Connection& db) {
  if (!TableExists(db, "erhist")) return std::nullopt;
  const std::set<std::string> columns = TableColumns(db, "erhist");
  if (columns.count("DTime") == 0) return std::nullopt;
  sql::Statement s = db.Prepare("SELECT rowid, DTime FROM erhist;");
  std::vector<std::pair<int64_t, int64_t>> rows;
  while (s.Step()) {
    if (auto t = CellTime(s.ColumnTextView(1))) rows.emplace_back(*t, s.ColumnInt64(0));
  }
  if (rows.empty()) return std::nullopt;
  TimeIndex index;
  index.rowidOrder = std::is_sorted(rows.begin(), rows.end());
  std::stable_sort(rows.begin(), rows.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [t, rowid] : rows) {
    index.times.push_back(t);
    index.rowids.push_back(rowid);
  }
  return index;
}

}  // namespace histconv::view
