// ReadSqlite: loads tables of an SQLite database (such as a history database) into a grid
// view, sets the grid's column header texts, widths and sorting, runs a query into an
// in-memory table and counts the rows of a query.
//
// Table and column names are written as quoted identifiers, so a name can only name a
// table or a column. Database files are opened read-only: a missing file is a failure, never
// a new empty database, and loading never changes the file. Cells hold the cell text of SQLite's value
// (integers in decimal, reals with "." as decimal point, NULL as the empty text).
//
// Failures of opening and of statements travel to the caller as sql::SqlError; misuse
// (no grid, too few columns for the history layout, more widths than columns) as
// histconv::Error. The grid keeps what it held when the failure came.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "db/sqlite.h"
#include "histview/parts/grid.h"

namespace histconv {

// A query result held in memory: the result's column names and its rows of cell texts.
struct DataTable {
  std::vector<std::string> columns;
  std::vector<std::vector<std::string>> rows;
};

class ReadSqlite {
 public:
  // The names the history layout loader gives the first 29 columns, in column order.
  static const std::array<const char*, 29>& HistoryColumnNames();

  // The grid that the first two loaders and the column operations work on.
  void SetDataGridView(Grid& grid) { G_grid = &grid; }

  // Loads the chosen columns (at least one), in the order named; 0.
  int32_t Reader(const std::string& database, const std::string& nameTable,
                 const std::vector<std::string>& fieldsName);
  // Loads every column of the table; 0.
  int32_t Reader(const std::string& database, const std::string& nameTable);
  // Loads every column into the grid given (not the stored one), leaves two empty rows
  // after the data and names the first 29 columns after HistoryColumnNames; the table
  // needs at least 29 columns (otherwise histconv::Error, and the grid is left alone).
  void Reader(const std::string& database, const std::string& nameTable, Grid& grid);

  // Header text i for column i, and sorting off; -1 (nothing changed) when the grid has
  // fewer columns than texts.
  int32_t SetFieldsName(const std::vector<std::string>& fieldsName);
  // Sorting off for every column; 0.
  int32_t SetFieldsDefault();
  // The names of the grid's columns, in order.
  std::vector<std::string> GetFieldsName() const;
  // Stores the widths and gives them to the first columns; more widths than columns is
  // histconv::Error, and nothing changes.
  void SetWidthFields(const std::vector<uint32_t>& width);
  // Reads every column's width back into the stored widths (which grow to the number of
  // columns when needed) and returns them.
  std::vector<uint32_t> GetWidthFields();

  // Runs a query into an in-memory table. A query that fails gives the table as far as it
  // got (no columns when it could not even start); only a file that cannot be opened is
  // passed on.
  static DataTable GetData(const std::string& database, const std::string& sqlCommand);
  // The number of rows the query yields, on the caller's connection (left open).
  static int32_t Count(sql::Connection& open_connection, const std::string& sql);

 private:
  Grid& StoredGrid() const;
  // Runs the statement and fills the grid: rows cleared first, then one row per result row.
  static void Load(const std::string& database, const std::string& statement, Grid& grid);
  // Fills the grid from the query: rows cleared, one column per result column, and
  // spare_rows empty rows after the result rows, which fill the grid from row 0.
  static void Fill(sql::Statement& query, Grid& grid, int spare_rows);

  Grid* G_grid = nullptr;
  std::vector<uint32_t> G_widthFields;
};

}  // namespace histconv
