// HistoryHD::MakeSettings: the settings history (.sethist) into the settings table.
//
// Record: ID (32-bit), operator type and access value (16-bit each), Set_num, Set_Old,
// Set_New, then one value per settings_dictionary row (32-bit each), little-endian.
// Only records whose Set_num lies from 0 to 2000 become rows.
#include <cmath>
#include <exception>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/error.h"
#include "decode/history_hd.h"
#include "decode/history_hd_internal.h"
#include "decode/record_reader.h"
#include "text/count_text.h"
#include "text/number_text.h"

namespace histconv {

namespace {

constexpr int32_t kLowestSetting = 0;
constexpr int32_t kHighestSetting = 2000;

// Divisors of the changed settings by ID.
std::unordered_map<int64_t, double> DivisorsById(
    const std::vector<std::pair<std::string, double>>& map) {
  std::unordered_map<int64_t, double> by_id;
  for (const auto& [id, divisor] : map) {
    if (std::optional<int64_t> value = ParseInteger(id)) by_id.emplace(*value, divisor);
  }
  return by_id;
}

}  // namespace

int32_t HistoryHD::MakeSettings(const std::string& binFilePath, sql::Connection& open_connection,
                                const std::string& tableName, const Texts&) {
  G_consider_the_degree = GetConsiderDegree(open_connection);
  const int settings = G_size_block - 6;
  std::vector<ValuePlan> plans(settings > 0 ? static_cast<size_t>(settings) : 0,
                               ValuePlan::Raw());
  std::unordered_map<int64_t, double> changed_divisors;
  if (G_consider_the_degree) {
    std::vector<std::pair<std::string, double>> map =
        DegreeByIdSetter(open_connection, "settings_dictionary");
    for (size_t k = 0; k < plans.size() && k < map.size(); ++k) {
      plans[k] = ValuePlan::DivideBy(map[k].second);
    }
    changed_divisors = DivisorsById(map);
  }

  G_failure.clear();
  bool began = false;
  try {
    open_connection.Exec("BEGIN");
    began = true;
    RecordReader reader(G_tracelog.env(), binFilePath);
    const uint64_t file_length = G_tracelog.env().FileLength(binFilePath);
    if (settings < 0) throw Error("записи уставок нужно не меньше 6 ячеек");
    const size_t record = 20 + 4 * static_cast<size_t>(settings);
    RowBatch batch(open_connection, tableName, settings + 6, G_sql_count, nullptr);
    if (ProgressMeter::IsWatched()) {
      ProgressMeter& meter = ProgressMeter::Of(ProgressStage::kBuilding);
      meter.Begin(file_length / record);
      batch.CountInto(&meter);
    }
    int64_t record_no = 0;   // records taken from the file so far
    while (!reader.AtEnd()) {
      ++record_no;
      const unsigned char* p = nullptr;
      try {
        p = reader.Take(record);
      } catch (const Error&) {
        if (reader.Offset() + record > file_length) {
          G_failure = "файл обрывается на записи " + std::to_string(record_no) +
                      ": длина файла не кратна длине записи этого словаря (" +
                      CountText(record, kBytes) + ")";
        }
        throw;
      }
      Cell* row = batch.Row();
      row[0] = Cell::Int(LoadInt32LE(p));
      row[1] = Cell::Int(LoadInt16LE(p + 4));
      row[2] = Cell::Int(LoadInt16LE(p + 6));
      const int32_t set_num = LoadInt32LE(p + 8);
      row[3] = Cell::Int(set_num);

      // The old and new values go by the divisor of the changed setting, which must be a
      // whole number; setting 0, an unknown setting and a divisor of 1 leave them whole.
      ValuePlan changed = ValuePlan::Raw();
      if (G_consider_the_degree && set_num != 0) {
        auto found = changed_divisors.find(set_num);
        if (found != changed_divisors.end() && found->second != 1) {
          double divisor = found->second;
          if (!(divisor >= 1 && divisor <= 2147483647.0 && divisor == std::floor(divisor))) {
            throw Error("делитель " + GeneralText(divisor) + " уставки " +
                        std::to_string(set_num) + " не является целым числом");
          }
          changed = ValuePlan::DivideBy(divisor);
        }
      }
      row[4] = changed.Apply(LoadInt32LE(p + 12));
      row[5] = changed.Apply(LoadInt32LE(p + 16));

      const unsigned char* value = p + 20;
      for (int k = 0; k < settings; ++k, value += 4) row[6 + k] = plans[k].Apply(LoadInt32LE(value));
      if (set_num >= kLowestSetting && set_num <= kHighestSetting) batch.Add();
    }
    if (batch.Pending() > 0) {
      G_tracelog.trace_msg("settings" + batch.PendingStatementText());
      batch.Flush();
    }
  } catch (const std::exception& e) {
    if (G_failure.empty()) G_failure = e.what();
    // Statements already executed stay; the pending rows are lost.
    G_tracelog.trace_err(kHistoryHDLabel, 485, "MakeSettings()", e.what());
    if (began) EndTransactionAfterFailure(open_connection);
    return -1;
  }
  CommitTransaction(open_connection);
  return 0;
}

int32_t HistoryHD::MakeSettings(const std::string& binFilePath, const std::string& pathDB,
                                const std::string& tableName, const Texts& fieldsNames) {
  return DecodeOnOwnConnection(G_tracelog, pathDB, 322, "MakeSettings()", true,
                               [&](sql::Connection& connection) {
                                 return MakeSettings(binFilePath, connection, tableName,
                                                     fieldsNames);
                               });
}

}  // namespace histconv
