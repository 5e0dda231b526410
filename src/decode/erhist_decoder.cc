// The error history decoder: the controller's record of single parameter changes (".erhist")
// into the erhistset table, one row per 14-byte record.
//
// Record layout (little-endian, signed): record number (4 bytes), time stamp in seconds
// since 1970-01-01 00:00:00 (4), ParNum, the params_dictionary ID of the changed
// parameter (2), NewPar, its new raw value (4). With the degree switch on, NewPar is
// divided by the parameter's divisor.
#include <sqlite3.h>

#include <charconv>
#include <cstdint>
#include <exception>
#include <fstream>
#include <string>
#include <unordered_map>
#include <utility>

#include "common/error.h"
#include "decode/history_hd.h"
#include "text/date_text.h"
#include "text/number_text.h"

#ifndef HISTCONV_SUPPORT_ADDRESS
#define HISTCONV_SUPPORT_ADDRESS "histconv-support@users.noreply.histconv.org"
#endif

namespace histconv {

namespace {

constexpr const char* kHistoryHDLabel = "..\\inc\\HistoryHD";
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

int32_t Int32At(const unsigned char* p) {
  const uint32_t u = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                     static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
  return static_cast<int32_t>(u);
}

int16_t Int16At(const unsigned char* p) {
  return static_cast<int16_t>(static_cast<uint16_t>(p[0] | p[1] << 8));
}

// The divisor as a whole number: 10^0 to 10^14 (Degree 0 to 14). Any other divisor
// (a negative, fractional or too large Degree) is a failure.
int64_t WholeDivisor(double divisor, const std::string& par_num) {
  const std::string text = GeneralText(divisor);
  int64_t whole = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), whole);
  if (ec != std::errc() || end != text.data() + text.size() || whole < 1) {
    throw Error("the divisor " + text + " of parameter " + par_num +
                " is not a whole number (Degree outside 0 to 14)");
  }
  return whole;
}

// The connection's open transaction, if any, ended for good: committed, or rolled back
// when the commit fails, so that the caller gets its connection back without one.
void EndTransaction(sql::Connection& connection) {
  if (!connection.IsOpen() || sqlite3_get_autocommit(connection.handle())) return;
  try {
    connection.Exec("COMMIT");
  } catch (const std::exception&) {
    try {
      connection.Exec("ROLLBACK");
    } catch (const std::exception&) {
    }
  }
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
    std::ifstream file(binFilePath, std::ios::binary);
    if (!file) throw Error("cannot open " + binFilePath);

    const size_t batch = G_sql_count > 0 ? static_cast<size_t>(G_sql_count) : 100;
    std::string values;     // the pending VALUES list
    size_t pending = 0;     // rows in it
    auto flush = [&] {
      const std::string statement = SqlMaster::GetSqlInsert(tableName, values);
      G_tracelog.trace_msg(statement);
      sql_.DoSQL(open_connection, statement);
      values.clear();
      pending = 0;
    };

    unsigned char record[kErhistRecordSize];
    Texts row(4);
    for (uint64_t offset = 0;; offset += kErhistRecordSize) {
      file.read(reinterpret_cast<char*>(record), kErhistRecordSize);
      const auto got = static_cast<size_t>(file.gcount());
      if (got == 0 && file.eof()) break;
      if (got != kErhistRecordSize) {
        if (file.bad()) throw Error("cannot read " + binFilePath);
        throw Error("incomplete record of " + std::to_string(got) + " bytes at offset " +
                    std::to_string(offset) + " of " + binFilePath);
      }
      row[0] = IntText(Int32At(record));
      // The time stamp widened with its sign and taken as unsigned: the top bit set gives a
      // count far beyond any date.
      const int32_t stamp = Int32At(record + 4);
      auto time = FromUnixSeconds(static_cast<uint64_t>(static_cast<int64_t>(stamp)));
      if (!time) {
        throw Error("time stamp " + std::to_string(stamp) + " at offset " +
                    std::to_string(offset) + " is no date");
      }
      row[1].assign(1, '"');
      row[1] += NormalisedText(*time);
      row[1] += '"';
      row[2] = IntText(Int16At(record + 8));
      const int32_t new_par = Int32At(record + 10);
      row[3] = IntText(new_par);
      if (G_consider_the_degree) {
        auto found = divisors.find(row[2]);
        if (found != divisors.end()) {
          const int64_t divisor = row[2] == "0" ? 1 : WholeDivisor(found->second, row[2]);
          if (divisor != 1) {
            row[3] = GeneralText(static_cast<double>(new_par) / static_cast<double>(divisor));
          }
        }
      }
      if (pending == batch) flush();
      if (pending > 0) values += ',';
      values += MultiInsert(row);
      ++pending;
    }
    if (pending > 0) flush();
    open_connection.Exec("COMMIT");
    return 0;
  } catch (const std::exception&) {
    // The rows of the statements run so far stay; the caller's connection stays open and
    // leaves this call without a transaction. The user is told the history is damaged.
    if (begun) EndTransaction(open_connection);
    G_tracelog.env().MessageBox(DamagedHistoryWarning());
    return -1;
  }
}

int32_t HistoryHD::MakeErhistset(const std::string& binFilePath, const std::string& pathDB,
                                 const std::string& tableName, const Texts& fieldsNames) {
  try {
    sql::Connection connection(pathDB);
    const int32_t result = MakeErhistset(binFilePath, connection, tableName, fieldsNames);
    connection.Close();
    return result == 0 ? 0 : -1;
  } catch (const std::exception& e) {
    G_tracelog.trace_err(kHistoryHDLabel, 509, "MakeErhistset()", e.what());
    return -1;
  }
}

}  // namespace histconv
