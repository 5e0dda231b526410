/*
 * Gathers rows that the caller fills in place and writes them as multi-row INSERTs on the caller's
 * connection. Row() hands out a slot, Add counts it once filled, and a full list runs only when
 * one more row arrives or Flush is called. Execute normally binds the cells to placeholders and
 * falls back to written-out text, so both forms must store the same cells. Destroying the batch
 * does not write pending rows, so decoding must end with Flush.
 */
#include "decode/row_batch.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "common/error.h"
#include "db/sql_master.h"
#include "text/date_text.h"
#include "text/number_text.h"

namespace histconv {

namespace {

// The cast makes a negative count huge, so -1 is looked up as 18446744073709551615; seconds that
// give no date throw.
std::string TimeText(int64_t seconds) {
  std::optional<DateTime> time = FromUnixSeconds(static_cast<uint64_t>(seconds));
  if (!time) throw Error("метка времени вне допустимых пределов: " + std::to_string(seconds));
  return NormalisedText(*time);
}

}  // namespace

void AppendCellText(std::string& out, const Cell& cell) {
  switch (cell.kind) {
    case Cell::kInt: out += IntText(cell.v.i); break;
    case Cell::kReal:
    // Both real kinds print alike; only Bind tells them apart.
    case Cell::kRealText: AppendGeneralText(out, cell.v.d); break;
    case Cell::kTime: out += '"'; out += TimeText(cell.v.i); out += '"'; break;
    case Cell::kEmptyText: out += "''"; break;
  }
}

// The extra row holds the arriving one: 100 rows of 10 columns take 1010 cells.
RowBatch::RowBatch(sql::Connection& connection, std::string table, int columns,
                   int rows_per_statement, Env* marks)
    : connection_(connection),
      table_(std::move(table)),
      columns_(columns),
      rows_per_statement_(std::max(rows_per_statement, 1)),
      marks_(marks),
      cells_(static_cast<size_t>(rows_per_statement_ + 1) * static_cast<size_t>(columns)) {}

// With 100 rows per statement, calls 1 to 100 only count; call 101 runs those 100 and moves its
// own row to slot 0.
void RowBatch::Add() {
  if (pending_ < rows_per_statement_) {
    ++pending_;
    return;
  }
  // The arriving row sits behind the full list: write the list, then start a new one with it.
  if (marks_) marks_->Write("* ");
  Execute(rows_per_statement_);
  const Cell* arriving = cells_.data() + static_cast<size_t>(pending_) * columns_;
  std::copy(arriving, arriving + columns_, cells_.data());
  pending_ = 1;
}

void RowBatch::Flush() {
  if (pending_ == 0) return;
  Execute(pending_);
  pending_ = 0;
}

std::string RowBatch::PendingStatementText() const { return LiteralText(pending_); }

std::string RowBatch::LiteralText(int rows) const {
  std::string values;
  for (int r = 0; r < rows; ++r) {
    if (r) values += ',';
    values += '(';
    const Cell* row = cells_.data() + static_cast<size_t>(r) * columns_;
    for (int c = 0; c < columns_; ++c) {
      if (c) values += ", ";
      AppendCellText(values, row[c]);
    }
    values += ')';
  }
  return SqlMaster::GetSqlInsert(table_, values);
}

std::string RowBatch::StatementText(int rows) const {
  std::string text = "INSERT INTO " + table_ + " VALUES ";
  // Three columns give ",(?,?,?)", 8 characters, or 3 * 2 + 2.
  text.reserve(text.size() + static_cast<size_t>(rows) * (columns_ * 2 + 2));
  for (int r = 0; r < rows; ++r) {
    text += r ? ",(" : "(";
    for (int c = 0; c < columns_; ++c) text += c ? ",?" : "?";
    text += ')';
  }
  return text;
}

void RowBatch::Execute(int rows) {
  if (meter_ != nullptr) meter_->Add(static_cast<uint64_t>(rows));
  // Passing -1 reads the limit without changing it.
  int limit = sqlite3_limit(connection_.handle(), SQLITE_LIMIT_VARIABLE_NUMBER, -1);
  // Under a limit of 32766, 100 rows of 327 columns are bound, while 328 columns need 32800 values
  // and go as text.
  if (static_cast<int64_t>(rows) * columns_ > limit) {
    // Too many values to bind at once on this build: run the statement text itself.
    connection_.Exec(LiteralText(rows));
    return;
  }
  if (rows == rows_per_statement_) {
    if (!full_) full_.emplace(connection_.Prepare(StatementText(rows)));
    Bind(*full_, rows);
    full_->Run();
    // SQLite refuses new bindings on a statement that has run until it is reset.
    full_->Reset();
    return;
  }
  sql::Statement statement = connection_.Prepare(StatementText(rows));
  Bind(statement, rows);
  statement.Run();
}

// Rows lie back to back and parameters count from 1, so with 8 columns, row 2, column 3 (both from
// 0) is parameter 20.
void RowBatch::Bind(sql::Statement& statement, int rows) {
  const Cell* cell = cells_.data();
  int count = rows * columns_;
  for (int index = 1; index <= count; ++index, ++cell) {
    switch (cell->kind) {
      case Cell::kInt: statement.BindInt64(index, cell->v.i); break;
      case Cell::kReal: statement.BindDouble(index, cell->v.d); break;
      case Cell::kRealText:
        if (!std::isfinite(cell->v.d)) {
          // The statement text would carry INF or NAN, which SQLite takes for a column name.
          throw Error(std::string("в базе данных нет столбца ") + (std::isnan(cell->v.d) ? "NAN" : "INF"));
        }
        statement.BindText(index, GeneralText(cell->v.d));
        break;
      case Cell::kTime: statement.BindText(index, TimeText(cell->v.i)); break;
      case Cell::kEmptyText: statement.BindText(index, std::string_view("", 0)); break;
    }
  }
}

}  // namespace histconv
