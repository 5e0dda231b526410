#include "db/cell_values.h"

#include <cmath>
#include <string_view>

#include "text/number_text.h"

namespace histconv {

namespace {

std::string_view CellTextTrimmed(const sql::Statement& row, int column) {
  return TrimBlanks(row.ColumnTextView(column));
}

// A number text with its "+" sign dropped, which the whole-text parsers do not take (a sign
// that another sign follows stays, so the text stays no number).
std::string_view WithoutPlus(std::string_view text) {
  if (text.size() > 1 && text[0] == '+' && text[1] != '-' && text[1] != '+') text.remove_prefix(1);
  return text;
}

// The double range [-2^63, 2^63) that converts to int64_t without overflow.
std::optional<int64_t> RoundedDouble(double value, int64_t min, int64_t max) {
  if (!std::isfinite(value)) return std::nullopt;
  double r = RoundHalfEven(value);
  if (r < -9223372036854775808.0 || r >= 9223372036854775808.0) return std::nullopt;
  int64_t v = static_cast<int64_t>(r);
  if (v < min || v > max) return std::nullopt;
  return v;
}

std::optional<int64_t> InRange(std::optional<int64_t> value, int64_t min, int64_t max) {
  if (value && (*value < min || *value > max)) return std::nullopt;
  return value;
}

}  // namespace

std::optional<int64_t> CellExactInteger(const sql::Statement& row, int column) {
  switch (row.ColumnType(column)) {
    case SQLITE_INTEGER: return row.ColumnInt64(column);
    case SQLITE_FLOAT: {
      double v = row.ColumnDouble(column);
      if (!std::isfinite(v) || v != std::trunc(v)) return std::nullopt;
      return RoundedDouble(v, INT64_MIN, INT64_MAX);
    }
    case SQLITE_TEXT: return ParseInteger(CellTextTrimmed(row, column));
    default: return std::nullopt;
  }
}

std::optional<int64_t> CellIntegerRoundingReals(const sql::Statement& row, int column) {
  switch (row.ColumnType(column)) {
    case SQLITE_INTEGER: return row.ColumnInt64(column);
    case SQLITE_FLOAT: {
      double value = RoundHalfEven(row.ColumnDouble(column));
      if (std::fabs(value) < 9.2e18) return static_cast<int64_t>(value);
      return std::nullopt;
    }
    case SQLITE_TEXT: return ParseInteger(CellTextTrimmed(row, column));
    default: return std::nullopt;
  }
}

std::optional<int64_t> CellRoundedInteger(const sql::Statement& row, int column, int64_t min,
                                          int64_t max) {
  switch (row.ColumnType(column)) {
    case SQLITE_INTEGER: return InRange(row.ColumnInt64(column), min, max);
    case SQLITE_FLOAT: return RoundedDouble(row.ColumnDouble(column), min, max);
    case SQLITE_TEXT: {
      std::string_view text = CellTextTrimmed(row, column);
      if (std::optional<int64_t> v = ParseInteger(text)) return InRange(v, min, max);
      std::optional<double> d = ParseNumber(WithoutPlus(text));
      if (!d) return std::nullopt;
      return RoundedDouble(*d, min, max);
    }
    default: return std::nullopt;
  }
}

std::optional<int64_t> RoundedReal(double value, int64_t min, int64_t max) {
  return RoundedDouble(value, min, max);
}

std::optional<double> CellNumber(const sql::Statement& row, int column) {
  switch (row.ColumnType(column)) {
    case SQLITE_INTEGER: return static_cast<double>(row.ColumnInt64(column));
    case SQLITE_FLOAT: return row.ColumnDouble(column);
    case SQLITE_TEXT: {
      // "inf" and "nan" are names, not numbers; a value beyond the double range is absent.
      std::optional<double> value = ParseNumber(WithoutPlus(CellTextTrimmed(row, column)));
      if (!value || !std::isfinite(*value)) return std::nullopt;
      return value;
    }
    default: return std::nullopt;
  }
}

}  // namespace histconv
