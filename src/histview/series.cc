#include "histview/series.h"

#include <algorithm>
#include <charconv>
#include <memory>

#include "common/error.h"
#include "histview/cells.h"
#include "histview/column_reader.h"
#include "histview/reduce.h"
#include "histview/request_limits.h"

namespace histconv::view {

using nlohmann::json;

json SeriesJson(const SeriesSources& sources, const std::vector<std::string>& keys,
                Window window, int pixels) {
  CheckSeriesRequest(keys.size(), pixels);
  window = CheckWindow(Whole(sources.params), window.from, window.to);
  json out{{"from", window.from}, {"to", window.to}};
  // Parameters and error history parameters, each set on its own time axis.
  for (const char kind : {'p', 'e'}) {
    std::vector<int64_t> ids;
    std::vector<std::string> names;
    for (const std::string& key : keys) {
      if (key.size() < 2 || key[0] != kind) continue;
      int64_t id = 0;
      auto [end, ec] = std::from_chars(key.data() + 1, key.data() + key.size(), id);
      if (ec != std::errc() || end != key.data() + key.size() ||
          sources.dictionaries.params.count(id) == 0) {
        throw RequestError("неизвестный ряд " + key);
      }
      ids.push_back(id);
      names.push_back(key);
    }
    for (const std::string& key : keys) {
      if (key.empty() || (key[0] != 'p' && key[0] != 'e')) throw RequestError("неизвестный ряд " + key);
    }
    if (kind == 'e' && !sources.errorHistory) {
      if (!ids.empty()) throw RequestError("в истории нет журнала ошибок (erhist)");
      continue;
    }
    const TimeIndex& index = kind == 'p' ? sources.params : *sources.errorHistory;
    const std::string table = kind == 'p' ? "params" : "erhist";
    auto [begin, end] = Range(index, window);
    std::vector<std::shared_ptr<const ColumnFile>> columns = sources.columns.Lookup(table, ids);
    const bool missing =
        std::any_of(columns.begin(), columns.end(), [](const auto& c) { return c == nullptr; });
    Reduction r;
    if (missing && end - begin <= sources.windowRows) {
      // A narrow window of columns not in the cache: its rows alone, read by row id.
      std::vector<std::vector<double>> values =
          sources.columns.ReadWindow(table, index, ids, columns, begin, end);
      std::vector<const std::vector<double>*> series;
      for (const auto& v : values) series.push_back(&v);
      const std::vector<int64_t> times = index.Times(begin, end);
      r = ReduceMinMax(times, 0, times.size(), series, window.from, window.to, pixels);
    } else {
      // Whole columns, from the cache's files (written first where they are missing): the
      // extremes of long buckets come from the files' summaries.
      if (missing) columns = sources.columns.Columns(table, index, ids);
      std::vector<std::unique_ptr<ColumnReader>> readers;
      std::vector<SeriesValues*> series;
      for (const auto& c : columns) {
        if (c->Rows() != index.size()) {
          throw Error("столбец во временной папке просмотра не совпадает с историей");
        }
        readers.push_back(std::make_unique<ColumnReader>(c));
        series.push_back(readers.back().get());
      }
      r = ReduceSeries(index, begin, end, series, window.from, window.to, pixels);
    }
    json set{{"x", r.x}, {"rows", end - begin}, {"reduced", r.reduced}, {"series", json::object()}};
    for (size_t k = 0; k < names.size(); ++k) {
      json values = json::array();
      for (double v : r.y[k]) values.push_back(NumberOrNull(v));
      set["series"][names[k]] = std::move(values);
    }
    out[kind == 'p' ? "params" : "errorHistory"] = std::move(set);
  }
  return out;
}

}  // namespace histconv::view
