// HistoryHD::MakeParams: the parameter history (.parhist) into the params table.
//
// Record: ID, time stamp, four service codes, then one raw value per params_dictionary
// row, all 32-bit little-endian. Row: ID, DTime, the four codes, KODI_PUPCH and KODI_KSU
// (empty texts), then the values, divided by their own parameter's divisor when the
// degree switch is on.
#include <exception>
#include <optional>
#include <unordered_set>
#include <utility>
#include <vector>

#include "common/error.h"
#include "decode/history_hd.h"
#include "decode/history_hd_internal.h"
#include "decode/record_reader.h"
#include "text/count_text.h"

namespace histconv {

namespace {

// The first of the records whose number the table or an earlier one of these records
// already holds: its position in the file and its number.
std::optional<std::pair<int64_t, int32_t>> FirstRepeatedId(
    sql::Connection& connection, const std::string& table,
    const std::vector<std::pair<int64_t, int32_t>>& records) {
  try {
    std::unordered_set<int32_t> seen;
    sql::Statement stored = connection.Prepare("SELECT 1 FROM " + table + " WHERE ID = ?");
    for (const auto& [position, id] : records) {
      if (!seen.insert(id).second) return std::make_pair(position, id);
      stored.BindInt64(1, id);
      const bool found = stored.Step();
      stored.Reset();
      if (found) return std::make_pair(position, id);
    }
  } catch (const std::exception&) {
  }
  return std::nullopt;
}

}  // namespace

// The four codes after the time stamp are never divided.
std::vector<ValuePlan> ParameterPlans(int parameters, bool divide,
                                      const std::vector<double>& divisors, int service_count) {
  std::vector<ValuePlan> plans(static_cast<size_t>(parameters), ValuePlan::Raw());
  if (!divide) return plans;
  int undivided = service_count > 6 ? service_count - 6 : 0;
  for (int j = undivided; j < parameters; ++j) {
    if (static_cast<size_t>(j) < divisors.size()) plans[j] = ValuePlan::DivideBy(divisors[j]);
  }
  return plans;
}

int32_t HistoryHD::MakeParams(const std::string& binFilePath, sql::Connection& open_connection,
                              const std::string& tableName, const Texts&) {
  return DecodeParams(binFilePath, 0, nullptr, open_connection, tableName);
}

int32_t HistoryHD::MakeParams(const std::string& binFilePath, uint64_t length,
                              const ByteSource& source, sql::Connection& open_connection,
                              const std::string& tableName) {
  return DecodeParams(binFilePath, length, &source, open_connection, tableName);
}

int32_t HistoryHD::DecodeParams(const std::string& binFilePath, uint64_t length,
                                const ByteSource* source, sql::Connection& open_connection,
                                const std::string& tableName) {
  G_consider_the_degree = GetConsiderDegree(open_connection);
  G_failure.clear();
  bool began = false;
  int64_t record_no = 0;   // records taken from the file so far
  // Position in the file and record number of every record not yet in a statement that ran.
  std::vector<std::pair<int64_t, int32_t>> unsaved;
  try {
    if (source ? !ValidLength(length) : !ValidateFileParams(binFilePath)) {
      std::string line = kHistoryHDLabel;
      line += "::MakeParams > Размер файла не соответсвует разеру блока ";
      line += binFilePath;
      line += ' ';
      G_tracelog.trace_msg(line);
      G_failure = "длина файла не кратна длине записи этого словаря (" +
                  CountText(static_cast<int64_t>(G_size_param) * G_size_block, kBytes) + ")";
      return -1;
    }
    const int parameters = G_size_block - 6;
    if (parameters < 0) throw Error("записи параметров нужно не меньше 6 ячеек");
    std::vector<double> divisors;
    if (G_consider_the_degree) divisors = DegreeSetter(open_connection, "params_dictionary");
    const int service_count = GetServiceCount(open_connection, "params_service");
    const std::vector<ValuePlan> plans =
        ParameterPlans(parameters, G_consider_the_degree, divisors, service_count);
    const ValuePlan* plan = plans.data();
    const size_t record = 24 + 4 * static_cast<size_t>(parameters);

    std::optional<RecordReader> file;
    std::optional<RecordReader> stream;
    if (source) {
      stream.emplace(*source, binFilePath);
    } else {
      file.emplace(G_tracelog.env(), binFilePath);
    }
    RecordReader& reader = source ? *stream : *file;
    open_connection.Exec("BEGIN");
    began = true;
    RowBatch batch(open_connection, tableName, parameters + 8, G_sql_count,
                   &G_tracelog.env());
    if (ProgressMeter::IsWatched()) {
      ProgressMeter& meter = ProgressMeter::Of(ProgressStage::kBuilding);
      meter.Begin((source ? length : G_tracelog.env().FileLength(binFilePath)) / record);
      batch.CountInto(&meter);
    }
    while (!reader.AtEnd()) {
      const unsigned char* p = reader.Take(record);
      ++record_no;
      Cell* row = batch.Row();
      const int32_t id = LoadInt32LE(p);
      row[0] = Cell::Int(id);
      int32_t stamp = LoadInt32LE(p + 4);
      // Widened with its sign and taken as unsigned: a stamp with the top bit set is some
      // 1.8e19 seconds, beyond any date.
      if (stamp < 0) {
        G_failure = "метка времени " + std::to_string(static_cast<uint32_t>(stamp)) +
                    " за пределами любой даты в записи " + std::to_string(record_no);
        throw Error("метка времени " + std::to_string(static_cast<uint32_t>(stamp)) +
                    " за пределами любой даты в байте " + std::to_string(reader.Offset() - record + 4));
      }
      row[1] = Cell::Time(stamp);
      row[2] = Cell::Int(LoadInt32LE(p + 8));
      row[3] = Cell::Int(LoadInt32LE(p + 12));
      row[4] = Cell::Int(LoadInt32LE(p + 16));
      row[5] = Cell::Int(LoadInt32LE(p + 20));
      row[6] = Cell::EmptyText();
      row[7] = Cell::EmptyText();
      const unsigned char* value = p + 24;
      Cell* cell = row + 8;
      for (int j = 0; j < parameters; ++j, value += 4) cell[j] = plan[j].Apply(LoadInt32LE(value));
      // The records of the statement that Add may run now: the pending ones.
      const bool runs = batch.Pending() == G_sql_count;
      batch.Add();
      if (runs) unsaved.clear();
      unsaved.emplace_back(record_no, id);
    }
    batch.Flush();
  } catch (const std::exception& e) {
    if (G_failure.empty()) {
      G_failure = e.what();
      // The database refused the statement of the unsaved records; a record number that
      // occurs twice is the usual cause.
      if (began && dynamic_cast<const sql::SqlError*>(&e) != nullptr) {
        if (std::optional<std::pair<int64_t, int32_t>> twice =
                FirstRepeatedId(open_connection, tableName, unsaved)) {
          G_failure = "повторный номер записи " + std::to_string(twice->second) +
                      " в записи " + std::to_string(twice->first);
        }
      }
    }
    // Statements already executed stay; the pending rows are lost.
    if (began) EndTransactionAfterFailure(open_connection);
    return -1;
  }
  CommitTransaction(open_connection);
  return 0;
}

int32_t HistoryHD::MakeParams(const std::string& binFilePath, const std::string& pathDB,
                              const std::string& tableName, const Texts& fieldsNames) {
  return DecodeOnOwnConnection(G_tracelog, pathDB, 127, "MakeParams()", false,
                               [&](sql::Connection& connection) {
                                 return MakeParams(binFilePath, connection, tableName,
                                                   fieldsNames);
                               });
}

}  // namespace histconv
