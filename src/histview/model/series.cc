#include "histview/model/series.h"

#include <algorithm>
#include <charconv>
#include <memory>
#include <string>
#include <tuple>

#include "common/error.h"
#include "histview/model/json_number.h"
#include "histview/model/request_limits.h"
#include "histview/store/cells.h"
#include "histview/store/column_reader.h"
#include "histview/store/reduce.h"

namespace histconv::view {

using nlohmann::json;

namespace {

// The items of one time axis that a request names, and where their values come from.
struct SeriesSet {
  char kind;                 // 'p' parameters, 'e' the error history
  std::string table;
  const TimeIndex* index;
  std::vector<int64_t> ids;
  std::vector<std::string> names;
  size_t begin, end;         // the window's rows
  std::vector<std::shared_ptr<const ColumnFile>> columns;   // null: not in the cache
  bool narrow = false;       // read alone from the table
};

}  // namespace

json SeriesJson(const SeriesSources& sources, const std::vector<std::string>& keys,
                Window window, int pixels) {
  CheckSeriesRequest(keys.size(), pixels);
  window = CheckWindow(Whole(sources.params), window.from, window.to);
  for (const std::string& key : keys) {
    if (key.empty() || (key[0] != 'p' && key[0] != 'e')) throw RequestError("неизвестный ряд " + key);
  }
  // Parameters and error history parameters, each set on its own time axis.
  std::vector<SeriesSet> sets;
  for (const char kind : {'p', 'e'}) {
    SeriesSet set{kind, kind == 'p' ? "params" : "erhist", nullptr, {}, {}, 0, 0, {}, false};
    for (const std::string& key : keys) {
      if (key.size() < 2 || key[0] != kind) continue;
      int64_t id = 0;
      auto [end, ec] = std::from_chars(key.data() + 1, key.data() + key.size(), id);
      if (ec != std::errc() || end != key.data() + key.size() ||
          sources.dictionaries.params.count(id) == 0) {
        throw RequestError("неизвестный ряд " + key);
      }
      set.ids.push_back(id);
      set.names.push_back(key);
    }
    if (kind == 'e' && !sources.errorHistory) {
      if (!set.ids.empty()) throw RequestError("в истории нет журнала ошибок (erhist)");
      continue;
    }
    set.index = kind == 'p' ? &sources.params : &*sources.errorHistory;
    std::tie(set.begin, set.end) = Range(*set.index, window);
    set.columns = sources.columns.Lookup(set.table, set.ids);
    const bool missing = std::any_of(set.columns.begin(), set.columns.end(),
                                     [](const auto& c) { return c == nullptr; });
    // A narrow window of columns not in the cache: its rows alone, read by row id.
    set.narrow = missing && set.end - set.begin <= sources.windowRows;
    sets.push_back(std::move(set));
  }

  // Whole columns from the cache's files, written first where they are missing. A request
  // that finds some still being written says how far that has come, with the series of the
  // others.
  std::vector<std::string> loading;
  uint64_t done = 0, total = 0;
  for (SeriesSet& set : sets) {
    if (set.narrow || std::all_of(set.columns.begin(), set.columns.end(),
                                  [](const auto& c) { return c != nullptr; })) {
      continue;
    }
    ColumnLoader::Result got =
        sources.loader.Get(set.table, *set.index, set.ids, sources.loadWait);
    done += got.done;
    total += got.total;
    SeriesSet ready = set;
    ready.ids.clear();
    ready.names.clear();
    ready.columns.clear();
    for (size_t k = 0; k < set.ids.size(); ++k) {
      if (!got.columns[k]) {
        if (std::find(loading.begin(), loading.end(), set.names[k]) == loading.end()) {
          loading.push_back(set.names[k]);
        }
        continue;
      }
      ready.ids.push_back(set.ids[k]);
      ready.names.push_back(set.names[k]);
      ready.columns.push_back(got.columns[k]);
    }
    set = std::move(ready);
  }

  json out{{"from", window.from}, {"to", window.to}};
  if (!loading.empty()) {
    out["loading"] = json{{"keys", loading}, {"stageText", "Загрузка параметров"},
                          {"done", done}, {"total", total}};
  }
  for (const SeriesSet& set : sets) {
    Reduction r;
    if (set.narrow) {
      std::vector<std::vector<double>> values = sources.columns.ReadWindow(
          set.table, *set.index, set.ids, set.columns, set.begin, set.end);
      std::vector<const std::vector<double>*> series;
      for (const auto& v : values) series.push_back(&v);
      const std::vector<int64_t> times = set.index->Times(set.begin, set.end);
      r = ReduceMinMax(times, 0, times.size(), series, window.from, window.to, pixels);
    } else {
      // The extremes of long buckets come from the files' summaries.
      std::vector<std::unique_ptr<ColumnReader>> readers;
      std::vector<SeriesValues*> series;
      for (const auto& c : set.columns) {
        if (c->Rows() != set.index->size()) {
          throw Error("столбец во временной папке просмотра не совпадает с историей");
        }
        readers.push_back(std::make_unique<ColumnReader>(c));
        series.push_back(readers.back().get());
      }
      r = ReduceSeries(*set.index, set.begin, set.end, series, window.from, window.to, pixels);
    }
    json values{{"x", r.x}, {"rows", set.end - set.begin}, {"reduced", r.reduced},
                {"series", json::object()}};
    for (size_t k = 0; k < set.names.size(); ++k) {
      json points = json::array();
      for (double v : r.y[k]) points.push_back(NumberOrNull(v));
      values["series"][set.names[k]] = std::move(points);
    }
    out[set.kind == 'p' ? "params" : "errorHistory"] = std::move(values);
  }
  return out;
}

}  // namespace histconv::view
