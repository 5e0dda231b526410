/*
 * Runs queries and turns the results into strings that a test can compare directly. The typed and
 * the plain variant share one loop over rows and columns and differ only in the function that
 * renders a cell. Rows come in the order the query yields them, so a test that depends on the
 * order needs an ORDER BY.
 */
#include "support/db_rows.h"

#include <sqlite3.h>

#include <utility>

namespace histconv::testing {

namespace {

// Every row of the query, each cell as cell(statement, column) gives it.
template <typename CellText>
std::vector<std::vector<std::string>> Rows(sql::Connection& connection, const std::string& query,
                                           CellText cell) {
  sql::Statement statement = connection.Prepare(query);
  // A query without rows gives an empty vector, not an error.
  std::vector<std::vector<std::string>> rows;
  while (statement.Step()) {
    std::vector<std::string> row;
    for (int i = 0; i < statement.ColumnCount(); ++i) row.push_back(cell(statement, i));
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace

std::string TypedCell(const sql::Statement& statement, int column) {
  // The prefix keeps apart values whose text is the same: the integer 5 is "i:5" and the text '5'
  // is "t:5", while NULL is "n:" and an empty text "t:".
  switch (statement.ColumnType(column)) {
    case SQLITE_INTEGER: return "i:" + statement.CellText(column);
    case SQLITE_FLOAT: return "r:" + statement.CellText(column);
    case SQLITE_TEXT: return "t:" + statement.CellText(column);
    case SQLITE_NULL: return "n:";
    // Of SQLite's five storage classes only the blob is left.
    default: return "b:" + statement.CellText(column);
  }
}

std::vector<std::vector<std::string>> TypedRows(sql::Connection& connection,
                                                const std::string& query) {
  return Rows(connection, query, TypedCell);
}

std::vector<std::vector<std::string>> TextRows(sql::Connection& connection,
                                               const std::string& query) {
  return Rows(connection, query,
              [](const sql::Statement& statement, int column) { return statement.CellText(column); });
}

std::vector<std::vector<std::string>> TableRows(const std::string& db_path,
                                                const std::string& table) {
  // Being a separate connection, it does not see what another one has written but not yet
  // committed.
  sql::Connection db(db_path, sql::Connection::Mode::kReadOnly);
  return TextRows(db, "SELECT * FROM " + sql::QuoteIdentifier(table) + ";");
}

std::string Scalar(sql::Connection& connection, const std::string& query) {
  sql::Statement statement = connection.Prepare(query);
  // A marker, so that a missing row is not mistaken for an empty cell. Further rows and columns
  // are ignored.
  if (!statement.Step()) return "<no row>";
  return statement.CellText(0);
}

}  // namespace histconv::testing
