#include "batch/summary_json.h"

#include <cmath>

#include "common/error.h"

namespace histconv::batch {

namespace {

Json TextOrNull(const std::string& text) { return text.empty() ? Json(nullptr) : Json(text); }

template <typename T>
Json NumberOrNull(const std::optional<T>& value) {
  return value ? Json(*value) : Json(nullptr);
}

std::string TextOf(const Json& j, const char* key) {
  const auto it = j.find(key);
  return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

template <typename T>
std::optional<T> NumberOf(const Json& j, const char* key) {
  const auto it = j.find(key);
  if (it == j.end() || !it->is_number_integer()) return std::nullopt;
  return it->get<T>();
}

}  // namespace

Json RowJson(const Row& r) {
  Json j;
  j["source"] = r.source;
  j["sourceArgument"] = r.sourceArgument;
  j["size"] = r.size;
  j["mtime"] = TextOrNull(r.mtime);
  j["outcome"] = std::string(OutcomeName(r.outcome));
  j["exitCode"] = NumberOrNull(r.exitCode);
  j["meaning"] = r.meaning;
  j["cause"] = TextOrNull(r.cause);
  j["records"] = NumberOrNull(r.records);
  j["firstTime"] = TextOrNull(r.firstTime);
  j["lastTime"] = TextOrNull(r.lastTime);
  j["well"] = NumberOrNull(r.well);
  j["cluster"] = NumberOrNull(r.cluster);
  j["field"] = NumberOrNull(r.field);
  j["damaged"] = r.damaged;
  j["seconds"] = std::round(r.seconds * 1000) / 1000;
  j["outputs"] = Json{{"export", TextOrNull(r.exportPath)},
                      {"report", TextOrNull(r.reportPath)},
                      {"log", TextOrNull(r.logPath)}};
  return j;
}

std::optional<Row> RowFromJson(const Json& j) {
  if (!j.is_object()) return std::nullopt;
  const std::optional<Outcome> outcome = OutcomeFromName(TextOf(j, "outcome"));
  Row r;
  r.source = TextOf(j, "source");
  if (!outcome || r.source.empty()) return std::nullopt;
  r.outcome = *outcome;
  r.sourceArgument = TextOf(j, "sourceArgument");
  r.size = NumberOf<uint64_t>(j, "size").value_or(0);
  r.mtime = TextOf(j, "mtime");
  r.exitCode = NumberOf<int32_t>(j, "exitCode");
  r.meaning = TextOf(j, "meaning");
  r.cause = TextOf(j, "cause");
  r.records = NumberOf<uint64_t>(j, "records");
  r.firstTime = TextOf(j, "firstTime");
  r.lastTime = TextOf(j, "lastTime");
  r.well = NumberOf<int64_t>(j, "well");
  r.cluster = NumberOf<int64_t>(j, "cluster");
  r.field = NumberOf<int64_t>(j, "field");
  const auto damaged = j.find("damaged");
  r.damaged = damaged != j.end() && damaged->is_boolean() && damaged->get<bool>();
  const auto seconds = j.find("seconds");
  if (seconds != j.end() && seconds->is_number()) r.seconds = seconds->get<double>();
  const auto outputs = j.find("outputs");
  if (outputs != j.end() && outputs->is_object()) {
    r.exportPath = TextOf(*outputs, "export");
    r.reportPath = TextOf(*outputs, "report");
    r.logPath = TextOf(*outputs, "log");
  }
  return r;
}

std::string SummaryJsonText(const std::vector<Row>& rows, const std::string& generated) {
  Json j;
  j["version"] = 1;
  j["generated"] = generated;
  j["rows"] = Json::array();
  for (const Row& r : rows) j["rows"].push_back(RowJson(r));
  return j.dump(1, '\t', false, Json::error_handler_t::replace) + "\n";
}

std::vector<Row> ParseSummaryJson(const std::string& text) {
  const Json j = Json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (j.is_discarded() || !j.is_object() || !j.contains("rows") || !j["rows"].is_array()) {
    throw Error("это не таблица итогов histbatch (нет списка rows)");
  }
  std::vector<Row> rows;
  for (const Json& row : j["rows"]) {
    if (std::optional<Row> r = RowFromJson(row)) rows.push_back(std::move(*r));
  }
  return rows;
}

}  // namespace histconv::batch
