#include "export/cell_numbers.h"

#include <charconv>
#include <cmath>
#include <string_view>

#include "text/number_text.h"

namespace histconv {

namespace {

std::string_view Trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

std::optional<double> TextNumber(std::string_view text) {
  text = Trimmed(text);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  double value = 0;
  auto res = std::from_chars(text.data(), text.data() + text.size(), value);
  if (res.ec != std::errc() || res.ptr != text.data() + text.size()) return std::nullopt;
  return value;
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

}  // namespace

std::optional<int64_t> CellId(const sql::Statement& row, int column) {
  switch (row.ColumnType(column)) {
    case SQLITE_INTEGER: return row.ColumnInt64(column);
    case SQLITE_FLOAT: {
      double v = row.ColumnDouble(column);
      if (!std::isfinite(v) || v != std::trunc(v)) return std::nullopt;
      return RoundedDouble(v, INT64_MIN, INT64_MAX);
    }
    case SQLITE_TEXT: {
      std::string_view text = Trimmed(row.ColumnTextView(column));
      int64_t v = 0;
      auto res = std::from_chars(text.data(), text.data() + text.size(), v);
      if (text.empty() || res.ec != std::errc() || res.ptr != text.data() + text.size()) {
        return std::nullopt;
      }
      return v;
    }
    default: return std::nullopt;
  }
}

std::optional<int64_t> CellRounded(const sql::Statement& row, int column, int64_t min,
                                   int64_t max) {
  switch (row.ColumnType(column)) {
    case SQLITE_INTEGER: {
      int64_t v = row.ColumnInt64(column);
      if (v < min || v > max) return std::nullopt;
      return v;
    }
    case SQLITE_FLOAT: return RoundedDouble(row.ColumnDouble(column), min, max);
    case SQLITE_TEXT: {
      std::string_view text = Trimmed(row.ColumnTextView(column));
      int64_t v = 0;
      auto res = std::from_chars(text.data(), text.data() + text.size(), v);
      if (!text.empty() && res.ec == std::errc() && res.ptr == text.data() + text.size()) {
        if (v < min || v > max) return std::nullopt;
        return v;
      }
      std::optional<double> d = TextNumber(text);
      if (!d) return std::nullopt;
      return RoundedDouble(*d, min, max);
    }
    default: return std::nullopt;
  }
}

}  // namespace histconv
