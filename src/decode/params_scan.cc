// HistoryHD::ScanParams: whether a parameter history can be exported from its file, and the
// layout to read it by.
#include <exception>
#include <optional>
#include <vector>

#include "decode/history_hd.h"
#include "decode/history_hd_internal.h"
#include "decode/record_reader.h"

namespace histconv {

std::optional<ParamsStream> HistoryHD::ScanParams(const std::string& binFilePath,
                                                  sql::Connection& open_connection) {
  try {
    const bool divide = GetConsiderDegree(open_connection);
    if (!ValidateFileParams(binFilePath)) return std::nullopt;
    const int parameters = G_size_block - 6;
    if (parameters < 0) return std::nullopt;
    std::vector<double> divisors;
    if (divide) divisors = DegreeSetter(open_connection, "params_dictionary");
    const int service_count = GetServiceCount(open_connection, "params_service");
    ParamsStream stream;
    stream.path = binFilePath;
    stream.parameters = parameters;
    stream.powers.assign(static_cast<size_t>(parameters), 0);
    stream.mode = LiteralRealMode();
    const std::vector<ValuePlan> plans = ParameterPlans(parameters, divide, divisors, service_count);
    for (size_t j = 0; j < plans.size(); ++j) {
      switch (plans[j].kind) {
        case ValuePlan::kRaw: break;
        case ValuePlan::kStored: stream.powers[j] = static_cast<int8_t>(plans[j].k); break;
        // A quotient that SQLite itself would read from its text: left to the table.
        case ValuePlan::kText: return std::nullopt;
      }
    }

    const size_t record = stream.RecordBytes();
    RecordReader reader(G_tracelog.env(), binFilePath);
    const unsigned char* p = nullptr;
    int32_t previous = 0;
    while (!reader.AtEnd()) {
      p = reader.Take(record);
      const int32_t id = LoadInt32LE(p);
      // The rows come back in the order of their numbers; a stamp with its top bit set is
      // beyond any date and stops the storing.
      if ((stream.records > 0 && id <= previous) || LoadInt32LE(p + 4) < 0) return std::nullopt;
      if (stream.records == 0) stream.firstId = id;
      previous = id;
      ++stream.records;
    }
    if (p != nullptr) stream.last.assign(p, p + record);
    return stream;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace histconv
