/*
 * Replays single parameter changes over one params row held in memory, inserting that row again
 * after each change. FillErhist drives this: the date helpers choose the row to begin with, and
 * _GetIdByDate the first change to apply to it. Each change then goes through _UpdateRow, which
 * alters the row in place, and the prepared _InsertRow, which stores it. Because the row
 * accumulates, the changes must be read in ascending ID order. params and erhistset must be filled
 * before FillErhist runs, and _deleteFirstRow is a separate step for afterwards.
 */
#include "decode/erhist_master.h"

#include <cstdint>
#include <exception>

#include "decode/history_hd_internal.h"
#include "text/number_text.h"

namespace histconv {

namespace {

constexpr const char* kErhistMasterLabel = "..\\inc\\ErhistMaster";
constexpr const char* kErhistSet = "erhistset";
constexpr const char* kErhist = "erhist";
// The position of DTime in both params and erhist, as the same row is read from one and written to
// the other.
constexpr size_t kDTimeField = 1;

// The first cell of a traced single-column read, or the empty text.
std::string FirstOrEmpty(const std::optional<Texts>& cells) {
  // A failed read, no rows and an empty cell all give the empty text, so callers have one
  // condition to test.
  return cells && !cells->empty() ? cells->front() : std::string();
}

}  // namespace

std::string ErhistMaster::_GetDateLast(sql::Connection& openconnection,
                                       const std::string& tablename) {
  // The row is picked by its ID, not by the latest time. In an empty table MAX(ID) is NULL, which
  // equals no ID, so the result is empty.
  return FirstOrEmpty(G_sqlMaster.ReadField(
      openconnection, tablename, "DTime",
      "id=(SELECT MAX(ID) From " + tablename + " WHERE 1)"));
}

std::string ErhistMaster::_GetDateMinPeriod(sql::Connection& openconnection,
                                            const std::string& tablename) {
  return FirstOrEmpty(G_sqlMaster.ReadField(
      openconnection, tablename, "DTime",
      "id= (SELECT MIN(ID) From " + tablename + " WHERE 1)"));
}

std::optional<int64_t> ErhistMaster::_GetIdByDate(sql::Connection& openconnection,
                                                  const std::string& tablename,
                                                  const std::string& _DateTimeMin) {
  // m: the last change recorded at or before the starting row; a failed read counts as none.
  const std::string last =
      FirstOrEmpty(G_sqlMaster.ReadField(openconnection, tablename, "MAX(ID)", "DTime<=?",
                                         Texts{_DateTimeMin}));
  // No change precedes the starting row, so the lower bound 0 lets the merge begin with the
  // earliest change.
  if (last.empty()) return 0;
  const auto m = ParseInteger(last);
  if (!m) {
    G_tracelog.trace_err(kErhistMasterLabel, 375, "_GetIdByDate()",
                         "ID " + last + " не является целым числом");
    return std::nullopt;
  }
  // Adding 1 to the greatest 64-bit value would overflow, which is undefined for a signed type.
  if (*m == INT64_MAX) return 0;
  const std::string next = IntText(*m + 1);
  // With m = 41 the result is 42 if a row with that ID exists, otherwise 0.
  const auto found = G_sqlMaster.ReadField(openconnection, tablename, "ID", "ID=?", Texts{next});
  return found && !found->empty() ? *m + 1 : 0;
}

bool ErhistMaster::_UpdateRow(const Texts& fields_name, Row& row, const std::string& field_name,
                              const std::string& field_value, size_t DTime_FieldID,
                              const std::string& DTime, int64_t new_id) {
  // All checks come before the first assignment, so a refused change leaves the row as it was.
  // Equal sizes let an index found in fields_name be used in row.
  if (row.size() != fields_name.size() || DTime_FieldID >= row.size()) return false;
  size_t column = 0;
  while (column < fields_name.size() && fields_name[column] != field_name) ++column;
  if (column == fields_name.size()) return false;
  // Column 0 is the ID. Cells not assigned here keep the values of earlier changes, which is how
  // the row is carried forward.
  row[0] = IntText(new_id);
  row[column] = field_value;
  row[DTime_FieldID] = DTime;
  return true;
}

void ErhistMaster::_InsertRow(sql::Connection& openconnection, const std::string& tablename,
                              const Row& row) {
  // A refused insert does not reach the caller, so the merge goes on without the starting row.
  const std::string statement = SqlMaster::GetSqlInsert(tablename, row);
  try {
    G_sqlMaster.DoSQL(openconnection, statement, row);
  } catch (const std::exception& e) {
    G_tracelog.trace_err(kErhistMasterLabel, 425, "_InsertRow() sql=" + statement, e.what());
  }
}

bool ErhistMaster::_InsertRow(sql::Statement& command, const Row& row) {
  try {
    // SQLite refuses to bind to a statement that has been stepped and not reset, so this precedes
    // the bindings. Its parameters count from 1, hence the shift of the index.
    command.Reset();
    for (size_t i = 0; i < row.size(); ++i) command.BindText(static_cast<int>(i) + 1, row[i]);
    command.Run();
    return true;
  } catch (const std::exception& e) {
    G_tracelog.trace_err(kErhistMasterLabel, 443, "_InsertRow() sql=" + command.Sql(),
                         e.what());
    return false;
  }
}

int32_t ErhistMaster::FillErhist(sql::Connection& open_connection) {
  G_sqlMaster.CreateTableErhist(open_connection);   // a failure is the caller's

  // The date itself is not used; an empty one shows that there is nothing to merge.
  if (_GetDateLast(open_connection, kErhistSet).empty()) return -1;   // no changes at all
  const std::string first_change = _GetDateMinPeriod(open_connection, kErhistSet);
  if (first_change.empty()) return -1;

  // The starting row: the last params row recorded at or before the first change.
  auto row = G_sqlMaster.ReadOneRow(
      open_connection,
      "SELECT * FROM params WHERE ID = (SELECT ID FROM params WHERE DTime <= ? "
      "ORDER BY ID DESC LIMIT 1);",
      Texts{first_change});
  // The size is checked because the DTime cell is read by index right after.
  if (!row || row->size() <= kDTimeField) return -1;
  const std::string start_time = (*row)[kDTimeField];

  const auto start_id = _GetIdByDate(open_connection, kErhistSet, start_time);
  if (!start_id) return -1;

  const auto fields = G_sqlMaster.ReadFieldsName(open_connection, kErhist);
  if (!fields || fields->empty()) return -1;

  (*row)[0].assign(1, '0');
  // This runs before BEGIN, so rolling back the merged rows does not remove the starting row.
  _InsertRow(open_connection, kErhist, *row);

  sql::Statement changes = open_connection.Prepare(
      std::string("SELECT * FROM ") + kErhistSet + " WHERE ID>=" + IntText(*start_id) +
      " ORDER BY ID ASC;");
  open_connection.Exec("BEGIN");
  try {
    // Prepared at the first change, once the row is known to match erhist's columns.
    std::optional<sql::Statement> command;
    // erhistset: ID, DTime, ParNum, NewPar.
    for (int64_t n = 1; changes.Step(); ++n) {
      // The changed column: "p" and the parameter's ID, read as a whole number.
      const auto par_num = ParseInteger(changes.CellText(2));
      // ParNum 12 selects column "p12". The number is rewritten from its parsed value, so the name
      // does not depend on how the cell spelled it.
      std::string column(1, 'p');
      if (par_num) column += IntText(*par_num);
      // n counts the applied changes and becomes the new ID: changes 42 and 43 are stored as rows
      // 1 and 2.
      if (!par_num || !_UpdateRow(*fields, *row, column, changes.CellText(3), kDTimeField,
                                  changes.CellText(1), n)) {
        RollBackTransaction(open_connection);
        return -1;
      }
      // One statement serves all rows, as _UpdateRow never changes the number of cells.
      if (!command) command.emplace(open_connection.Prepare(SqlMaster::GetSqlInsert(kErhist, *row)));
      if (!_InsertRow(*command, *row)) {
        RollBackTransaction(open_connection);
        return -1;
      }
    }
    // When no change was read, this commits an empty transaction and the result is still 0.
    open_connection.Exec("COMMIT");
    return 0;
  } catch (...) {
    // Without the rollback the exception would leave the caller's connection inside an open
    // transaction.
    RollBackTransaction(open_connection);
    throw;
  }
}

int32_t ErhistMaster::_deleteFirstRow(sql::Connection& openconnection) {
  try {
    // BEGIN stands outside the inner try: it fails when the caller already has a transaction open,
    // and a rollback would then discard the caller's work.
    openconnection.Exec("BEGIN");
    try {
      // If there is no row 0, nothing is deleted and the result is still 0.
      openconnection.Exec("DELETE FROM erhist WHERE ID = 0;");
      openconnection.Exec("COMMIT");
    } catch (const std::exception&) {
      RollBackTransaction(openconnection);
      return -1;
    }
    return 0;
  } catch (const std::exception&) {
    return -1;
  }
}

}  // namespace histconv
