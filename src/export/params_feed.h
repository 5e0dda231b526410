// The rows of the params table read from elsewhere: a run that exports a parameter history
// once reads its records from the history file (cli/parhist_feed.h) while the database
// holds the params table without rows. Every row is handed over as the table would give it
// back: in the order of the record numbers, the time as the DTime text, every value as the
// REAL cell the table would hold.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/sqlite.h"

namespace histconv {

struct FeedRow {
  std::string_view time;   // DTime
  const double* values;    // the values of the asked columns, in the order asked
};

class ParamsFeed {
 public:
  virtual ~ParamsFeed() = default;

  // The rows' number span, as the last row id minus the first plus one; 0 without rows.
  virtual uint64_t RowSpan() const = 0;
  // The row with the highest id: its DTime, and its value of a column; absent without rows.
  virtual std::optional<std::string> LastTime() const = 0;
  virtual std::optional<double> LastValue(int64_t id) const = 0;
  // Every row in order, with the values of the columns of these dictionary ids (each one a
  // column of the table). Failures of the reading are thrown.
  virtual void ForEachRow(const std::vector<int64_t>& ids,
                          const std::function<void(const FeedRow&)>& row) = 0;
};

// The rows of a feed read like the export statement's rows: column 0 the DTime text, the
// others the values in the order of the statement's columns.
class FeedStatementRow {
 public:
  explicit FeedStatementRow(const FeedRow& row) : row_(row) {}
  int ColumnType(int index) const { return index == 0 ? SQLITE_TEXT : SQLITE_FLOAT; }
  int64_t ColumnInt64(int) const { return 0; }
  double ColumnDouble(int index) const { return row_.values[index - 1]; }
  std::string_view ColumnTextView(int) const { return row_.time; }

 private:
  const FeedRow& row_;
};

// Whether a DTime lies in the export window, compared as SQLite compares two texts.
inline bool InExportWindow(std::string_view time, const std::optional<std::string>& begin,
                           const std::optional<std::string>& end) {
  return (!begin || time >= std::string_view(*begin)) && (!end || time <= std::string_view(*end));
}

}  // namespace histconv
