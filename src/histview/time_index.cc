#include "histview/time_index.h"

#include <algorithm>
#include <set>
#include <string>

#include "common/error.h"
#include "histview/cells.h"
#include "histview/column_cache.h"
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
                            ColumnCache* columns, const IndexProgress& progress) {
  const std::set<std::string> names = TableColumns(db, "params");
  for (const char* c : {"DTime", "ID_Events", "ID_Defenses"}) {
    if (names.count(c) == 0) throw Error(std::string("в таблице params нет столбца ") + c);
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
  // As many of the page's columns as the cache's disk budget holds; the others are
  // written on first use.
  std::vector<int64_t> ids = columns ? preload : std::vector<int64_t>{};
  if (columns) {
    const uint64_t fit = columns->Budget() / ColumnFileBytes(std::max<size_t>(expected, 1));
    if (ids.size() > fit) ids.resize(static_cast<size_t>(fit));
  }
  std::vector<std::shared_ptr<ColumnFile>> files;
  std::vector<std::unique_ptr<ColumnFileWriter>> writers;
  std::string sql = "SELECT rowid, DTime, ID_Events, ID_Defenses";
  for (int64_t id : ids) {
    sql += ", " + ColumnName(id);
    const std::string stem = columns->NewStem("params", id);
    files.push_back(std::make_shared<ColumnFile>(columns->env(), stem, 0));
    writers.push_back(std::make_unique<ColumnFileWriter>(columns->env(), stem));
  }
  sql::Statement s = db.Prepare(sql + " FROM params ORDER BY rowid;");
  index.times.reserve(expected);
  index.rowids.reserve(expected);
  uint64_t done = 0;
  while (s.Step()) {
    if (progress && (++done & 0xFFFF) == 0) progress(done, span);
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
    for (size_t k = 0; k < writers.size(); ++k) {
      writers[k]->Add(CellNumber(s, static_cast<int>(k) + 4));
    }
  }
  if (progress) progress(span, span);
  if (!std::is_sorted(index.times.begin(), index.times.end())) {
    // Rows recorded out of time order: the index is put in time order; the columns written
    // on the way are in row order and go (their files with them).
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
    std::stable_sort(out.markers.begin(), out.markers.end(),
                     [](const Marker& a, const Marker& b) { return a.time < b.time; });
    ids.clear();
  }
  for (size_t k = 0; k < ids.size(); ++k) {
    files[k]->SetRows(writers[k]->Finish());
    columns->Keep("params", ids[k], files[k]);
  }
  index.times.shrink_to_fit();
  index.rowids.shrink_to_fit();
  out.markers.shrink_to_fit();
  out.loadedIds = std::move(ids);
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
