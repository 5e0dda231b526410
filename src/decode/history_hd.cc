// HistoryHD: setup, the file length check and the helpers shared by the decoders (degree
// switch, divisors, service count, row text).
#include "decode/history_hd.h"

#include <charconv>
#include <cmath>
#include <string_view>

#include "common/error.h"
#include "decode/history_hd_internal.h"
#include "decode/record_reader.h"
#include "text/number_text.h"

namespace histconv {

namespace {

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// A cell read as a floating-point number; NULL and texts that are no number fail.
double CellNumber(const sql::Statement& statement, int column, std::string_view what) {
  switch (statement.ColumnType(column)) {
    case SQLITE_INTEGER: return static_cast<double>(statement.ColumnInt64(column));
    case SQLITE_FLOAT: return statement.ColumnDouble(column);
    case SQLITE_TEXT: {
      std::string_view text = Trimmed(statement.ColumnTextView(column));
      double value = 0;
      auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
      if (!text.empty() && ec == std::errc() && end == text.data() + text.size()) return value;
      break;
    }
    default: break;
  }
  throw Error(std::string(what) + " is not a number: \"" + statement.CellText(column) + "\"");
}

// A cell read as an integer; NULL and texts that are no integer fail.
int64_t CellInteger(const sql::Statement& statement, int column, std::string_view what) {
  switch (statement.ColumnType(column)) {
    case SQLITE_INTEGER: return statement.ColumnInt64(column);
    case SQLITE_FLOAT: {
      double value = RoundHalfEven(statement.ColumnDouble(column));
      if (std::fabs(value) < 9.2e18) return static_cast<int64_t>(value);
      break;
    }
    case SQLITE_TEXT: {
      std::string_view text = Trimmed(statement.ColumnTextView(column));
      int64_t value = 0;
      auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
      if (!text.empty() && ec == std::errc() && end == text.data() + text.size()) return value;
      break;
    }
    default: break;
  }
  throw Error(std::string(what) + " is not an integer: \"" + statement.CellText(column) + "\"");
}

// "p" + id for every id of a dictionary, after the fixed names.
Texts DictionaryColumns(const SqlMaster& sql, sql::Connection& connection, const char* table,
                        Texts names) {
  for (const std::string& id : sql.ReadField(connection, table, "ID")) {
    if (!IsIntegerText(id)) throw Error(std::string(table) + " holds an ID that is no integer: " + id);
    names.push_back("p" + id);
  }
  return names;
}

}  // namespace

bool IsIntegerText(std::string_view text) {
  if (!text.empty() && text.front() == '-') text.remove_prefix(1);
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

void HistoryHD::Setup(int32_t _size_block, int32_t _size_param) {
  G_size_block = _size_block;
  G_size_param = _size_param;
  G_sql_count = 100;
  G_consider_the_degree = false;
}

bool HistoryHD::ValidateFileParams(const std::string& filePath) const {
  uint64_t length = FileLength(filePath);
  int64_t record = static_cast<int64_t>(G_size_param) * G_size_block;
  if (record <= 0) throw Error("invalid record length " + std::to_string(record));
  return length % static_cast<uint64_t>(record) == 0;
}

Texts HistoryHD::Params_ary(sql::Connection& connection, int32_t, const std::string&) const {
  return DictionaryColumns(sql_, connection, "params_dictionary",
                           {"ID", "DTime", "ID_Events", "KOD_KSU", "KOD_PUPCH", "ID_Defenses",
                            "KODI_PUPCH", "KODI_KSU"});
}

Texts HistoryHD::Settings_ary(sql::Connection& connection, int32_t, const std::string&) const {
  return DictionaryColumns(sql_, connection, "settings_dictionary",
                           {"ID", "Operator_Type", "Access_Value", "Set_num", "Set_Old",
                            "Set_New"});
}

std::string HistoryHD::MultiInsert(const Texts& values) {
  std::string row = "(";
  for (size_t i = 0; i < values.size(); ++i) {
    if (i) row += ", ";
    row += values[i];
  }
  row += ')';
  return row;
}

bool HistoryHD::GetConsiderDegree(sql::Connection& open_connection) const {
  sql::Statement statement = open_connection.Prepare(
      "SELECT Val FROM constants WHERE constants = 'consider_the_degree'");
  if (!statement.Step()) return false;
  return CellInteger(statement, 0, "consider_the_degree") != 0;
}

std::vector<double> HistoryHD::DegreeSetter(sql::Connection& open_connection,
                                            const std::string& _table) const {
  sql::Statement statement = open_connection.Prepare("SELECT Degree FROM " + _table);
  std::vector<double> divisors;
  while (statement.Step()) divisors.push_back(std::pow(10.0, CellNumber(statement, 0, "Degree")));
  return divisors;
}

std::vector<std::pair<std::string, double>> HistoryHD::DegreeByIdSetter(
    sql::Connection& open_connection, const std::string& _table) const {
  sql::Statement statement = open_connection.Prepare("SELECT ID, Degree FROM " + _table);
  std::vector<std::pair<std::string, double>> divisors;
  while (statement.Step()) {
    divisors.emplace_back(statement.CellText(0),
                          std::pow(10.0, CellNumber(statement, 1, "Degree")));
  }
  return divisors;
}

int32_t HistoryHD::GetServiceCount(sql::Connection& open_connection,
                                   const std::string& _table) const {
  sql::Statement statement = open_connection.Prepare("SELECT count(*) FROM " + _table + ";");
  if (!statement.Step()) return 0;
  return static_cast<int32_t>(statement.ColumnInt64(0));
}

}  // namespace histconv
