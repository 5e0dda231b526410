#include "histview/store/time_index.h"

#include <algorithm>
#include <climits>
#include <set>
#include <string>

#include "common/error.h"
#include "histview/store/cells.h"
#include "histview/store/column_cache.h"
#include "histview/store/index_sink.h"
#include "histview/store/tables.h"
#include "histview/store/warm_files.h"

namespace histconv::view {

// The most the opening pass reads back of the files it wrote (see WarmFiles).
constexpr uint64_t kWarmBytes = uint64_t{1} << 30;

std::vector<int64_t> TimeIndex::Times(size_t begin, size_t end) const {
  if (!file_) {
    return {times_.begin() + static_cast<std::ptrdiff_t>(begin),
            times_.begin() + static_cast<std::ptrdiff_t>(end)};
  }
  std::vector<int64_t> out;
  out.reserve(end > begin ? end - begin : 0);
  for (const IndexEntry& e : file_->Read(begin, end)) out.push_back(e.time);
  return out;
}

std::vector<int64_t> TimeIndex::Rowids(size_t begin, size_t end) const {
  if (!file_) {
    return {rowids_.begin() + static_cast<std::ptrdiff_t>(begin),
            rowids_.begin() + static_cast<std::ptrdiff_t>(end)};
  }
  std::vector<int64_t> out;
  out.reserve(end > begin ? end - begin : 0);
  for (const IndexEntry& e : file_->Read(begin, end)) out.push_back(e.rowid);
  return out;
}

size_t TimeIndex::LowerBound(int64_t t, size_t lo, size_t hi) const {
  // In a file: within the one chunk the chunks' first times point to.
  if (file_) return file_->LowerBound(t, lo, hi);
  // Steps of growing length from lo until a time at or after t, then halving.
  size_t step = 1;
  size_t below = lo;   // every row before `below` is before t
  while (below < hi && Time(below) < t) {
    const size_t next = below + step;
    if (next >= hi || Time(next) >= t) {
      hi = std::min(next, hi);
      ++below;
      break;
    }
    below = next + 1;
    step *= 2;
  }
  // Rows [below, hi): those before t come first.
  while (below < hi) {
    const size_t mid = below + (hi - below) / 2;
    if (Time(mid) < t) {
      below = mid + 1;
    } else {
      hi = mid;
    }
  }
  return below;
}

size_t TimeIndex::Find(int64_t t, size_t lo) const {
  size_t hi = size();
  if (file_) return file_->LowerBound(t, lo, hi);
  while (lo < hi) {
    const size_t mid = lo + (hi - lo) / 2;
    if (Time(mid) < t) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return lo;
}

std::pair<size_t, size_t> Range(const TimeIndex& index, Window window) {
  const size_t begin = index.Find(window.from, 0);
  const size_t end = window.to == INT64_MAX ? index.size() : index.Find(window.to + 1, begin);
  return {begin, end};
}

std::optional<Window> Whole(const TimeIndex& index) {
  if (index.empty()) return std::nullopt;
  return Window{index.Time(0), index.Time(index.size() - 1)};
}

namespace {

// The rows of params to expect, from the row ids (the table's rowids are its record
// numbers); 0 for an empty table.
uint64_t RowSpan(sql::Connection& db) {
  // Two subqueries: each reads one end of the table's tree; min() and max() in one aggregate
  // would read the whole table.
  sql::Statement s =
      db.Prepare("SELECT (SELECT min(rowid) FROM params), (SELECT max(rowid) FROM params);");
  if (!s.Step() || s.ColumnType(0) != SQLITE_INTEGER) return 0;
  return static_cast<uint64_t>(s.ColumnInt64(1)) - static_cast<uint64_t>(s.ColumnInt64(0)) + 1;
}

}  // namespace

ParamsIndex ReadParamsIndex(sql::Connection& db, const std::vector<int64_t>& preload,
                            ColumnCache* columns, const IndexProgress& progress) {
  const std::set<std::string> names = TableColumns(db, "params");
  for (const char* c : {"DTime", "ID_Events", "ID_Defenses"}) {
    if (names.count(c) == 0) throw Error(std::string("в таблице params нет столбца ") + c);
  }
  ParamsIndex out;
  // Room for all the rows at once, since growing vectors of a million rows step by step
  // copies them and touches fresh memory at every step.
  const uint64_t span = RowSpan(db);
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
  IndexSink sink(columns, expected);
  bool inOrder = true;
  int64_t last = INT64_MIN;
  uint64_t done = 0;
  if (progress) progress(0, span);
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
    if (*t < last) inOrder = false;
    last = *t;
    sink.Add({*t, s.ColumnInt64(0)});
    for (size_t k = 0; k < writers.size(); ++k) {
      writers[k]->Add(CellNumber(s, static_cast<int>(k) + 4));
    }
  }
  if (progress) progress(span, span);
  out.index = sink.Finish(inOrder);
  if (!inOrder) {
    // The columns written on the way are in row order and go (their files with them); the
    // markers follow the index into time order.
    std::stable_sort(out.markers.begin(), out.markers.end(),
                     [](const Marker& a, const Marker& b) { return a.time < b.time; });
    ids.clear();
  }
  for (size_t k = 0; k < ids.size(); ++k) {
    files[k]->SetRows(writers[k]->Finish());
    columns->Keep("params", ids[k], files[k]);
  }
  if (columns) {
    // What the charts read most first: the index, the summaries, then the values.
    std::vector<std::string> warm{sink.Path()};
    for (size_t k = 0; k < ids.size(); ++k) warm.push_back(ColumnSummaryPath(files[k]->Stem()));
    for (size_t k = 0; k < ids.size(); ++k) warm.push_back(ColumnValuesPath(files[k]->Stem()));
    WarmFiles(columns->env(), warm, kWarmBytes);
  }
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
  // The error history holds the changes of settings and errors, far fewer than the
  // records: its index stays in memory.
  const bool rowidOrder = std::is_sorted(rows.begin(), rows.end());
  std::stable_sort(rows.begin(), rows.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<int64_t> times, rowids;
  times.reserve(rows.size());
  rowids.reserve(rows.size());
  for (const auto& [t, rowid] : rows) {
    times.push_back(t);
    rowids.push_back(rowid);
  }
  return TimeIndex(std::move(times), std::move(rowids), rowidOrder);
}

}  // namespace histconv::view
