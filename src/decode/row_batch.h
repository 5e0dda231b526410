// Batched writing of decoded history rows: up to a fixed number of rows (100) per
// multi-row INSERT, executed when the next row arrives or when the file ends.
//
// The rows are bound to a reused prepared statement instead of being written into the
// statement text; every cell is bound in the type that SQLite would give the literal
// of the statement text ("INSERT INTO t VALUES (1, \"2016.10.25 12:34:56\", '', 1.23),..."),
// so that the stored cells are the same. The literal text is composed only where it is
// traced, and as the statement itself where a build's variable limit is too small.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/progress_meter.h"
#include "db/sqlite.h"
#include "platform/env.h"

namespace histconv {

// One value of a decoded row.
struct Cell {
  enum Kind : uint8_t {
    kInt,        // an integer literal
    kReal,       // a number literal whose stored double is v.d
    kRealText,   // a number literal of GeneralText(v.d), left to SQLite to read
    kTime,       // a date-time string literal of the Unix seconds v.i
    kEmptyText,  // ''
  };
  Kind kind;
  union {
    int64_t i;
    double d;
  } v;

  static Cell Int(int64_t value) { Cell c; c.kind = kInt; c.v.i = value; return c; }
  static Cell Real(double value) { Cell c; c.kind = kReal; c.v.d = value; return c; }
  static Cell RealText(double value) { Cell c; c.kind = kRealText; c.v.d = value; return c; }
  static Cell Time(int64_t seconds) { Cell c; c.kind = kTime; c.v.i = seconds; return c; }
  static Cell EmptyText() { Cell c; c.kind = kEmptyText; c.v.i = 0; return c; }
};

// The cell as the statement text writes it.
void AppendCellText(std::string& out, const Cell& cell);

class RowBatch {
 public:
  // marks: where "* " is written before each full statement (none when null).
  RowBatch(sql::Connection& connection, std::string table, int columns, int rows_per_statement,
           Env* marks);

  // The row to fill next; Add() takes it into the pending list.
  Cell* Row() { return cells_.data() + static_cast<size_t>(pending_) * columns_; }
  // Adds the filled row. A pending list that is already full is executed first.
  void Add();
  // Executes the pending rows, if any.
  void Flush();

  int Pending() const { return pending_; }
  // Counts the rows of every statement that ran into meter (the progress of the building).
  void CountInto(ProgressMeter* meter) { meter_ = meter; }
  // The text of the statement that would insert the pending rows.
  std::string PendingStatementText() const;

 private:
  void Execute(int rows);
  void Bind(sql::Statement& statement, int rows);
  std::string StatementText(int rows) const;   // with placeholders
  std::string LiteralText(int rows) const;     // with the cells written out

  sql::Connection& connection_;
  std::string table_;
  int columns_;
  int rows_per_statement_;
  Env* marks_;
  ProgressMeter* meter_ = nullptr;
  int pending_ = 0;
  std::vector<Cell> cells_;   // rows_per_statement + 1 rows: the last is the arriving row
  std::optional<sql::Statement> full_;   // prepared at the first full statement
};

}  // namespace histconv
