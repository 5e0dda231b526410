// LogConvertor::ImportParhist and ImportSethist: recreate the params and settings tables
// from the current dictionaries and decode the binary histories into them. A history that
// is missing, rejected or only partly decoded is noted in G_damage.
#include <exception>
#include <string_view>

#include "common/progress_meter.h"

#include "convert/log_convertor.h"
#include "decode/history_hd.h"
#include "decode/record_reader.h"
#include "text/count_text.h"
#include "text/number_text.h"
#include "text/path_text.h"

namespace histconv {

namespace {

// Rows the table holds now; -1 when they cannot be counted.
int64_t StoredRows(sql::Connection& connection, const std::string& table) {
  try {
    sql::Statement count = connection.Prepare("SELECT count(*) FROM " + table);
    return count.Step() ? count.ColumnInt64(0) : 0;
  } catch (const std::exception&) {
    return -1;
  }
}

}  // namespace

std::string HistoryDamage::Line() const {
  std::string line = "История прочитана не полностью: " + FileNamePart(file) + ": ";
  if (missing) {
    line += "файл отсутствует";
  } else if (empty) {
    line += "файл пуст";
  } else {
    line += "записей в файле " + std::to_string(records);
    if (extra_bytes > 0) line += " и ещё " + CountText(extra_bytes, kBytes);
  }
  line += ", сохранено " + (stored < 0 ? std::string("неизвестно сколько") : std::to_string(stored));
  if (!reason.empty()) line += "; " + reason;
  return line;
}

void LogConvertor::NoteDamage(const std::string& file, const std::string& table,
                              int64_t record_bytes, const std::string& reason,
                              sql::Connection& connection, std::optional<uint64_t> known_length) {
  HistoryDamage damage;
  damage.file = file;
  damage.table = table;
  damage.missing = !known_length && !trace_.env().FileExists(file);
  if (!damage.missing && record_bytes > 0) {
    try {
      const uint64_t length = known_length ? *known_length : trace_.env().FileLength(file);
      damage.records = static_cast<int64_t>(length / static_cast<uint64_t>(record_bytes));
      damage.extra_bytes = static_cast<int64_t>(length % static_cast<uint64_t>(record_bytes));
    } catch (const std::exception&) {
    }
  }
  damage.stored = StoredRows(connection, table);
  damage.reason = reason;
  G_damage.push_back(std::move(damage));
}

int32_t LogConvertor::ImportParhist(const std::string& fileParhist, sql::Connection& connection) {
  return ImportParhist(fileParhist, connection, std::nullopt, nullptr);
}

int32_t LogConvertor::ImportParhist(const std::string& fileParhist, uint64_t length,
                                    const ByteSource& source, sql::Connection& connection) {
  return ImportParhist(fileParhist, connection, length, &source);
}

int32_t LogConvertor::ImportParhist(const std::string& fileParhist, sql::Connection& connection,
                                    std::optional<uint64_t> length, const ByteSource* source) {
  if (!source && !trace_.env().FileExists(fileParhist)) {
    sql_.CreateTableParams(connection);
    NoteDamage(fileParhist, "params", 0, "", connection);
    return -1;
  }
  sql_.DeleteTableIfExists(connection, "params");
  int32_t parameters = sql_.RowCount(connection, "params_dictionary");
  sql_.CreateTableParams(connection);
  HistoryHD decoder(trace_);
  Texts fields = decoder.Params_ary(connection, parameters, fileParhist);
  decoder.Setup(parameters + 6, 4);
  const int32_t result =
      source ? decoder.MakeParams(fileParhist, *length, *source, connection, "params")
             : decoder.MakeParams(fileParhist, connection, "params", fields);
  if (result != 0) {
    NoteDamage(fileParhist, "params", 4 * (static_cast<int64_t>(parameters) + 6),
               decoder.G_failure, connection, length);
  }
  return result;
}

std::optional<ParamsStream> LogConvertor::StreamParhist(const std::string& fileParhist,
                                                        sql::Connection& connection) {
  if (!trace_.env().FileExists(fileParhist)) return std::nullopt;
  HistoryHD decoder(trace_);
  std::optional<ParamsStream> stream;
  try {
    sql::Statement count = connection.Prepare("SELECT count(*) FROM params_dictionary;");
    if (!count.Step()) return std::nullopt;
    decoder.Setup(static_cast<int32_t>(count.ColumnInt64(0)) + 6, 4);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  stream = decoder.ScanParams(fileParhist, connection);
  if (!stream) return std::nullopt;
  // From here on what ImportParhist does before it stores the rows.
  sql_.DeleteTableIfExists(connection, "params");
  int32_t parameters = sql_.RowCount(connection, "params_dictionary");
  sql_.CreateTableParams(connection);
  decoder.Params_ary(connection, parameters, fileParhist);
  {
    sql::Statement columns = connection.Prepare("SELECT * FROM params;");
    for (int c = 8; c < columns.ColumnCount(); ++c) {
      const std::string name = columns.ColumnName(c);
      std::optional<int64_t> id = ParseInteger(std::string_view(name).substr(1));
      if (!id) return std::nullopt;
      stream->ids.push_back(*id);
    }
  }
  if (stream->ids.size() != static_cast<size_t>(stream->parameters)) return std::nullopt;
  // Storing writes a mark before every full statement but the first one's rows (100 rows a
  // statement), and counts the rows into the building's progress.
  if (stream->records > 0) {
    const uint64_t marks = (stream->records - 1) / static_cast<uint64_t>(decoder.G_sql_count);
    for (uint64_t i = 0; i < marks; ++i) trace_.env().Write("* ");
  }
  if (ProgressMeter::IsWatched()) {
    ProgressMeter& meter = ProgressMeter::Of(ProgressStage::kBuilding);
    meter.Begin(stream->records);
    meter.Add(stream->records);
  }
  return stream;
}

int32_t LogConvertor::ImportSethist(const std::string& fileSethist, sql::Connection& connection) {
  if (!trace_.env().FileExists(fileSethist)) {
    sql_.CreateTableSettings(connection);
    NoteDamage(fileSethist, "settings", 0, "", connection);
    return -1;
  }
  sql_.DeleteTableIfExists(connection, "settings");
  int32_t settings = sql_.RowCount(connection, "settings_dictionary");
  sql_.CreateTableSettings(connection);
  HistoryHD decoder(trace_);
  Texts fields = decoder.Settings_ary(connection, settings + 6, fileSethist);
  decoder.Setup(settings + 6, 4);
  const int32_t result = decoder.MakeSettings(fileSethist, connection, "settings", fields);
  if (result != 0) {
    NoteDamage(fileSethist, "settings", 20 + 4 * static_cast<int64_t>(settings),
               decoder.G_failure, connection);
  } else if (trace_.env().FileLength(fileSethist) == 0) {
    // Decoded without fault, yet a file of no bytes holds no settings, just as a missing
    // one: noted the same way, so that the run ends where a missing one ends instead of
    // failing later in the export.
    NoteDamage(fileSethist, "settings", 0, "", connection, 0);
    G_damage.back().empty = true;
  }
  return result;
}

}  // namespace histconv
