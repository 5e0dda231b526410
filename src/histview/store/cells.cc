#include "histview/store/cells.h"

#include <cmath>

#include "db/cell_values.h"
#include "text/date_text.h"

namespace histconv::view {

namespace {

int Digits(std::string_view s, size_t at, size_t n) {
  int v = 0;
  for (size_t i = at; i < at + n; ++i) {
    if (s[i] < '0' || s[i] > '9') return -1;
    v = v * 10 + (s[i] - '0');
  }
  return v;
}

}  // namespace

int64_t UnixEpochSinceYear1() {
  static const int64_t offset = SecondsSinceYear1(DateTime{1970, 1, 1, 0, 0, 0});
  return offset;
}

std::optional<int64_t> CellTime(std::string_view text) {
  if (text.size() == 19 && text[4] == '.' && text[7] == '.' && text[10] == ' ' &&
      text[13] == ':' && text[16] == ':') {
    DateTime dt{Digits(text, 0, 4), Digits(text, 5, 2),  Digits(text, 8, 2),
                Digits(text, 11, 2), Digits(text, 14, 2), Digits(text, 17, 2)};
    if (dt.year >= 1 && dt.month >= 1 && dt.month <= 12 && dt.day >= 1 &&
        dt.day <= DaysInMonth(dt.year, dt.month) && dt.hour >= 0 && dt.hour < 24 &&
        dt.minute >= 0 && dt.minute < 60 && dt.second >= 0 && dt.second < 60) {
      return ToUnixSeconds(dt);
    }
    return std::nullopt;
  }
  if (auto dt = ParseDateTime(text)) return ToUnixSeconds(*dt);
  return std::nullopt;
}

std::string TimeText(int64_t unixSeconds) {
  auto dt = FromSecondsSinceYear1(unixSeconds + UnixEpochSinceYear1());
  return dt ? NormalisedText(*dt) : std::string();
}

double CellNumber(const sql::Statement& s, int column) {
  return histconv::CellNumber(s, column).value_or(kNaN);
}

std::optional<int64_t> CellInteger(const sql::Statement& s, int column) {
  if (s.ColumnType(column) == SQLITE_INTEGER) return s.ColumnInt64(column);
  const double v = CellNumber(s, column);
  if (std::isnan(v) || v != std::floor(v) || std::fabs(v) > 9e15) return std::nullopt;
  return static_cast<int64_t>(v);
}

}  // namespace histconv::view
