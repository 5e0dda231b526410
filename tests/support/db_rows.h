// The rows of a database as text, for comparing what a test finds in a database with what
// it expects.
#pragma once

#include <string>
#include <vector>

#include "db/sqlite.h"

namespace histconv::testing {

// A cell as its storage class and exact text: "i:5", "r:1.23", "t:abc", "n:".
std::string TypedCell(const sql::Statement& statement, int column);
// Every row of the query as typed cells.
std::vector<std::vector<std::string>> TypedRows(sql::Connection& connection,
                                                const std::string& query);
// Every row of the query as cell texts.
std::vector<std::vector<std::string>> TextRows(sql::Connection& connection,
                                               const std::string& query);
// Every row of a table as cell texts, read on a connection of its own.
std::vector<std::vector<std::string>> TableRows(const std::string& db_path,
                                                const std::string& table);
// The single cell of a query, as cell text.
std::string Scalar(sql::Connection& connection, const std::string& query);

}  // namespace histconv::testing
