#include "histview/series.h"

#include <algorithm>
#include <charconv>
#include <memory>

#include "histview/cells.h"
#include "histview/reduce.h"
#include "histview/request_limits.h"

namespace histconv::view {

using nlohmann::json;

namespace {

// The reduction of whole columns over the rows [begin, end) of the index: columns not in
// memory are loaded, and all of them reduced, a group at a time, each group within what one
// request may hold. The reduction's times depend on the rows alone, so the groups' values
// line up on one axis.
Reduction ReduceWholeColumns(ColumnCache& cache, const std::string& table,
                             const TimeIndex& index, const std::vector<int64_t>& ids,
                             std::vector<std::shared_ptr<const Column>> columns, size_t begin,
                             size_t end, Window window, int pixels, size_t requestBytes) {
  const size_t columnBytes = std::max<size_t>(index.times.size() * sizeof(double), 1);
  const size_t perGroup = std::max<size_t>(requestBytes / columnBytes, 1);
  Reduction out;
  out.y.resize(ids.size());
  size_t k = 0;
  do {
    std::vector<size_t> group;
    size_t missing = 0;
    for (; k < ids.size(); ++k) {
      if (!columns[k]) {
        if (missing == perGroup) break;
        ++missing;
      }
      group.push_back(k);
    }
    std::vector<std::shared_ptr<const Column>> got;
    if (missing > 0) {
      std::vector<int64_t> groupIds;
      for (size_t g : group) groupIds.push_back(ids[g]);
      got = cache.Columns(table, index, groupIds);
    } else {
      for (size_t g : group) got.push_back(columns[g]);
    }
    std::vector<const std::vector<double>*> series;
    for (const auto& c : got) series.push_back(&c->values);
    Reduction r = ReduceMinMax(index.times, begin, end, series, window.from, window.to, pixels);
    out.x = std::move(r.x);
    out.reduced = r.reduced;
    for (size_t m = 0; m < group.size(); ++m) {
      out.y[group[m]] = std::move(r.y[m]);
      columns[group[m]].reset();   // the cache keeps it while it fits its budget
    }
  } while (k < ids.size());
  return out;
}

}  // namespace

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
    std::vector<std::shared_ptr<const Column>> columns = sources.columns.Lookup(table, ids);
    const bool missing =
        std::any_of(columns.begin(), columns.end(), [](const auto& c) { return c == nullptr; });
    Reduction r;
    if (missing && index.rowidOrder && end - begin <= sources.windowRows) {
      // A narrow window of columns not in memory: its rows alone, read by row id.
      std::vector<std::vector<double>> values =
          sources.columns.ReadWindow(table, index, ids, columns, begin, end);
      std::vector<const std::vector<double>*> series;
      for (const auto& v : values) series.push_back(&v);
      const std::vector<int64_t> times(index.times.begin() + static_cast<std::ptrdiff_t>(begin),
                                       index.times.begin() + static_cast<std::ptrdiff_t>(end));
      r = ReduceMinMax(times, 0, times.size(), series, window.from, window.to, pixels);
    } else {
      r = ReduceWholeColumns(sources.columns, table, index, ids, std::move(columns), begin, end,
                             window, pixels, sources.requestColumnBytes);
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
