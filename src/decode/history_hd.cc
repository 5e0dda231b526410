// HistoryHD: setup, the file length check and the helpers shared by the decoders (degree
// switch, divisors, service count, row text).
#include "decode/history_hd.h"

#include <cmath>
#include <exception>
#include <optional>
#include <string_view>

#include "common/error.h"
#include "db/cell_values.h"
#include "decode/history_hd_internal.h"
#include "decode/record_reader.h"
#include "text/number_text.h"

namespace histconv {

namespace {

// A cell read as a floating-point number; NULL and texts that are no number fail.
double NumberOrFail(const sql::Statement& statement, int column, std::string_view what) {
  if (std::optional<double> value = CellNumber(statement, column)) return *value;
  throw Error(std::string(what) + " не является числом: \"" + statement.CellText(column) + "\"");
}

// A cell read as an integer, reals rounded; NULL and texts that are no integer fail.
int64_t IntegerOrFail(const sql::Statement& statement, int column, std::string_view what) {
  if (std::optional<int64_t> value = CellIntegerRoundingReals(statement, column)) return *value;
  throw Error(std::string(what) + " не является целым числом: \"" + statement.CellText(column) + "\"");
}

// "p" + id for every id of a dictionary, after the fixed names.
Texts DictionaryColumns(const SqlMaster& sql, sql::Connection& connection, const char* table,
                        Texts names) {
  // The fixed names keep the front positions and the parameter columns follow in the order
  // ReadField returns the IDs; ID 12 adds "p12". One ID that is no integer fails the whole list.
  for (const std::string& id : sql.ReadField(connection, table, "ID")) {
    if (!ParseInteger(id)) throw Error("в таблице " + std::string(table) + " ID не является целым числом: " + id);
    names.push_back("p" + id);
  }
  return names;
}

}  // namespace

// Runs decode on a connection opened just for it and passes its result through. Exceptions from
// opening, decoding or closing end here as a traced -1.
int32_t DecodeOnOwnConnection(const Velkor::Tracelog& trace, const std::string& pathDB,
                              int line, const char* method, bool echo,
                              const std::function<int32_t(sql::Connection&)>& decode) {
  try {
    sql::Connection connection(pathDB);
    const int32_t result = decode(connection);
    // Closed explicitly inside the try, so that an exception from closing is also reported instead
    // of the result.
    connection.Close();
    return result;
  } catch (const std::exception& e) {
    trace.trace_err(kHistoryHDLabel, line, method, e.what());
    if (echo) trace.env().WriteLine(e.what());
    return -1;
  }
}

void RollBackTransaction(sql::Connection& connection) noexcept {
  // A nonzero autocommit flag means that no transaction is open. SQLite ends a transaction itself
  // after some errors, such as a full disk, and another ROLLBACK would then fail.
  if (!connection.IsOpen() || sqlite3_get_autocommit(connection.handle())) return;
  // The function is noexcept, so an exception that escaped would terminate the program.
  try {
    connection.Exec("ROLLBACK");
  } catch (const std::exception&) {
  }
}

// Tries to keep the rows stored before the failure. Only if they cannot be committed are they
// rolled back, so that the connection does not stay in the transaction.
void EndTransactionAfterFailure(sql::Connection& connection) noexcept {
  if (!connection.IsOpen() || sqlite3_get_autocommit(connection.handle())) return;
  try {
    connection.Exec("COMMIT");
  } catch (const std::exception&) {
    RollBackTransaction(connection);
  }
}

void CommitTransaction(sql::Connection& connection) {
  try {
    connection.Exec("COMMIT");
  } catch (const std::exception&) {
    // A failed COMMIT, for example on a busy database, can leave the transaction open. It is ended
    // here before the caller gets the exception.
    RollBackTransaction(connection);
    throw;
  }
}

// Must precede the length check, which throws while the sizes are still zero. It also switches the
// degree off until a decoder reads the setting again.
void HistoryHD::Setup(int32_t _size_block, int32_t _size_param) {
  G_size_block = _size_block;
  G_size_param = _size_param;
  G_sql_count = 100;
  G_consider_the_degree = false;
}

bool HistoryHD::ValidateFileParams(const std::string& filePath) const {
  return ValidLength(G_tracelog.env().FileLength(filePath));
}

bool HistoryHD::ValidLength(uint64_t length) const {
  // Widened before multiplying, so that the product of two 32-bit sizes cannot overflow.
  int64_t record = static_cast<int64_t>(G_size_param) * G_size_block;
  if (record <= 0) throw Error("недопустимая длина записи " + std::to_string(record));
  // With 70 slots of 2 bytes a record takes 140 bytes: 1400 passes, 1450 leaves 50 and does not. A
  // length of 0 passes as zero records.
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

// The values are joined as they stand, without quoting, so each must already be an SQL literal: 1
// and 'a' give "(1, 'a')". An empty list gives "()".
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
  // A missing setting means off, whereas one that is NULL or no number throws.
  if (!statement.Step()) return false;
  return IntegerOrFail(statement, 0, "consider_the_degree") != 0;
}

std::vector<double> HistoryHD::DegreeSetter(sql::Connection& open_connection,
                                            const std::string& _table) const {
  // The table name becomes part of the SQL text, so it must be a plain identifier. The divisors
  // carry no IDs and have no set order, so a caller can match them only by row position.
  sql::Statement statement = open_connection.Prepare("SELECT Degree FROM " + _table);
  std::vector<double> divisors;
  while (statement.Step()) divisors.push_back(std::pow(10.0, NumberOrFail(statement, 0, "Degree")));
  return divisors;
}

std::vector<std::pair<std::string, double>> HistoryHD::DegreeByIdSetter(
    sql::Connection& open_connection, const std::string& _table) const {
  sql::Statement statement = open_connection.Prepare("SELECT ID, Degree FROM " + _table);
  std::vector<std::pair<std::string, double>> divisors;
  while (statement.Step()) {
    // Degree 2 gives the divisor 100, which turns a raw 1234 into 12.34. The ID stays text because
    // MakeErhistset looks divisors up by the decimal text of ParNum. A Degree that is NULL or no
    // number fails the whole read.
    divisors.emplace_back(statement.CellText(0),
                          std::pow(10.0, NumberOrFail(statement, 1, "Degree")));
  }
  return divisors;
}

int32_t HistoryHD::GetServiceCount(sql::Connection& open_connection,
                                   const std::string& _table) const {
  return sql_.RowCount(open_connection, _table);
}

}  // namespace histconv
