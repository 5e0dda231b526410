// The error history decoder: the controller's record of single parameter changes (".erhist")
// into the erhistset table, one row per 14-byte record.
//
// Record layout (little-endian, signed): record number (4 bytes), time stamp in seconds
// since 1970-01-01 00:00:00 (4), ParNum, the params_dictionary ID of the changed
// parameter (2), NewPar, its new raw value (4). With the degree switch on, NewPar is
// divided by the parameter's divisor.
#include <cstdint>
#include <exception>
#include <string>
#include <unordered_map>
#include <utility>

#include "common/error.h"
#include "decode/history_hd.h"
#include "decode/history_hd_internal.h"
#include "decode/record_reader.h"
#include "text/number_text.h"

// The build names the address (HISTCONV_SUPPORT_ADDRESS of CMakeLists.txt), so that there is
// one place to set it.
#ifndef HISTCONV_SUPPORT_ADDRESS
#error "HISTCONV_SUPPORT_ADDRESS must be defined by the build"
#endif

namespace histconv {

namespace {

constexpr size_t kErhistRecordSize = 14;

// The warning shown when the error history cannot be decoded.
std::string DamagedHistoryWarning() {
  std::string text =
      "Вероятней всего повреждены файлы журнала истории. Необходимо обновить прошивку КСУ.\n";
  text += " Для открытия поврежденных файлов обратитесь к разработчикам ПО по адресу: ";
  text += HISTCONV_SUPPORT_ADDRESS;
  text += ".\n\n";
  text += "В данный момент доступен журнал без критической истории параметров. "
          "Для продолжения нажмите ";
  return text;
}

// The divisor as a whole number: 10^0 to 10^14 (Degree 0 to 14). Any other divisor
// (a negative, fractional or too large Degree) is a failure.
int64_t WholeDivisor(double divisor, const std::string& par_num) {
  const std::string text = GeneralText(divisor);
  const std::optional<int64_t> whole = ParseInteger(text);
  if (!whole || *whole < 1) {
    throw Error("делитель " + text + " параметра " + par_num +
                " не является целым числом (Degree вне пределов от 0 до 14)");
  }
  return *whole;
}

}  // namespace

Texts HistoryHD::Erhistset_ary() { return {"ID", "Dtime", "ParNum", "NewPar"}; }

int32_t HistoryHD::MakeErhistset(const std::string& binFilePath, sql::Connection& open_connection,
                                 const std::string& tableName, const Texts& /*fieldsNames*/) {
  // The degree switch and the divisors: failures here are the caller's.
  G_consider_the_degree = GetConsiderDegree(open_connection);
  std::unordered_map<std::string, double> divisors;
  if (G_consider_the_degree) {
    for (auto& [id, divisor] : DegreeByIdSetter(open_connection, "params_dictionary")) {
      divisors.emplace(std::move(id), divisor);
    }
  }

  bool begun = false;
  try {
    open_connection.Exec("BEGIN");
    begun = true;
    RecordReader reader(G_tracelog.env(), binFilePath);
    RowBatch batch(open_connection, tableName, 4, G_sql_count, nullptr);
    // Every statement is written to the trace before it runs.
    auto trace_pending = [&] { G_tracelog.trace_msg(batch.PendingStatementText()); };
    // How the values of each ParNum met so far are written.
    std::unordered_map<int16_t, ValuePlan> plans;
    std::string par_text;

    while (!reader.AtEnd()) {
      const unsigned char* p = reader.Take(kErhistRecordSize);
      Cell* row = batch.Row();
      row[0] = Cell::Int(LoadInt32LE(p));
      // Widened with its sign and taken as unsigned: a stamp with the top bit set is some
      // 1.8e19 seconds, beyond any date.
      const int32_t stamp = LoadInt32LE(p + 4);
      if (stamp < 0) {
        throw Error("метка времени " + std::to_string(static_cast<uint32_t>(stamp)) +
                    " за пределами любой даты в байте " +
                    std::to_string(reader.Offset() - kErhistRecordSize + 4));
      }
      row[1] = Cell::Time(stamp);
      const int16_t par_num = LoadInt16LE(p + 8);
      row[2] = Cell::Int(par_num);
      const int32_t new_par = LoadInt32LE(p + 10);
      ValuePlan plan = ValuePlan::Raw();
      if (G_consider_the_degree) {
        auto known = plans.find(par_num);
        if (known == plans.end()) {
          par_text = IntText(par_num);
          auto found = divisors.find(par_text);
          if (found != divisors.end() && par_num != 0) {
            const int64_t divisor = WholeDivisor(found->second, par_text);
            if (divisor != 1) plan = ValuePlan::DivideBy(static_cast<double>(divisor));
          }
          known = plans.emplace(par_num, plan).first;
        }
        plan = known->second;
      }
      row[3] = plan.Apply(new_par);
      if (batch.Pending() == G_sql_count) trace_pending();
      batch.Add();
    }
    if (batch.Pending() > 0) {
      trace_pending();
      batch.Flush();
    }
    open_connection.Exec("COMMIT");
    return 0;
  } catch (const std::exception&) {
    // The rows of the statements run so far stay; the caller's connection stays open and
    // leaves this call without a transaction. The user is told the history is damaged.
    if (begun) EndTransactionAfterFailure(open_connection);
    G_tracelog.env().ShowNotice(DamagedHistoryWarning());
    return -1;
  }
}

int32_t HistoryHD::MakeErhistset(const std::string& binFilePath, const std::string& pathDB,
                                 const std::string& tableName, const Texts& fieldsNames) {
  return DecodeOnOwnConnection(G_tracelog, pathDB, 509, "MakeErhistset()", false,
                               [&](sql::Connection& connection) {
                                 return MakeErhistset(binFilePath, connection, tableName,
                                                      fieldsNames) == 0 ? 0 : -1;
                               });
}

}  // namespace histconv
