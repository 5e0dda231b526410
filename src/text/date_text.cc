#include "text/date_text.h"

#include <cstdio>

namespace histconv {

namespace {

// 0001-01-01 counted from 1970-01-01, in seconds.
constexpr int64_t kYear1UnixSeconds = -62135596800LL;

// Days from 1970-01-01 to the civil date (proleptic Gregorian).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void CivilFromDays(int64_t z, int& year, int& month, int& day) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t y = static_cast<int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  year = static_cast<int>(y + (month <= 2));
}

class Scanner {
 public:
  explicit Scanner(std::string_view s) : s_(s) {}
  bool Number(int min_digits, int max_digits, int& out) {
    int n = 0, v = 0;
    while (pos_ < s_.size() && n < max_digits && s_[pos_] >= '0' && s_[pos_] <= '9') {
      v = v * 10 + (s_[pos_++] - '0');
      ++n;
    }
    out = v;
    return n >= min_digits && !(pos_ < s_.size() && s_[pos_] >= '0' && s_[pos_] <= '9');
  }
  bool Char(char c) {
    if (pos_ < s_.size() && s_[pos_] == c) { ++pos_; return true; }
    return false;
  }
  char Peek() const { return pos_ < s_.size() ? s_[pos_] : '\0'; }
  bool AtEnd() const { return pos_ == s_.size(); }
  size_t pos() const { return pos_; }

 private:
  std::string_view s_;
  size_t pos_ = 0;
};

bool Valid(const DateTime& d) {
  return d.year >= 1 && d.year <= 9999 && d.month >= 1 && d.month <= 12 && d.day >= 1 &&
         d.day <= DaysInMonth(d.year, d.month) && d.hour >= 0 && d.hour <= 23 &&
         d.minute >= 0 && d.minute <= 59 && d.second >= 0 && d.second <= 59;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// The fixed-width normalised form, the one that every stored time has: read fast.
bool ParseNormalised(std::string_view s, DateTime& d) {
  if (s.size() != 19 || s[4] != '.' || s[7] != '.' || s[10] != ' ' || s[13] != ':' ||
      s[16] != ':') {
    return false;
  }
  auto two = [&](size_t i, int& out) {
    if (s[i] < '0' || s[i] > '9' || s[i + 1] < '0' || s[i + 1] > '9') return false;
    out = (s[i] - '0') * 10 + (s[i + 1] - '0');
    return true;
  };
  int y1, y2;
  return two(0, y1) && two(2, y2) && (d.year = y1 * 100 + y2, true) && two(5, d.month) &&
         two(8, d.day) && two(11, d.hour) && two(14, d.minute) && two(17, d.second);
}

}  // namespace

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month) {
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

std::optional<DateTime> ParseDateTime(std::string_view text) {
  text = Trim(text);
  DateTime d;
  if (ParseNormalised(text, d)) {
    if (Valid(d)) return d;
    return std::nullopt;
  }
  Scanner sc(text);
  int a, b, c;
  if (!sc.Number(1, 4, a)) return std::nullopt;
  const bool year_first = sc.pos() == 4;
  char sep = sc.Peek();
  if (sep != '.' && sep != '-' && sep != '/') return std::nullopt;
  sc.Char(sep);
  if (!sc.Number(1, 2, b) || !sc.Char(sep)) return std::nullopt;
  if (year_first) {
    if (!sc.Number(1, 2, c)) return std::nullopt;
    d.year = a; d.month = b; d.day = c;
  } else {
    if (sep != '.') return std::nullopt;   // D.M.Y, the day-first form
    if (!sc.Number(4, 4, c)) return std::nullopt;
    d.day = a; d.month = b; d.year = c;
  }
  if (!sc.AtEnd()) {
    bool t = year_first && sep == '-' && sc.Char('T');
    if (!t) {
      if (!sc.Char(' ')) return std::nullopt;
      while (sc.Char(' ')) {
      }
    }
    if (!sc.Number(1, 2, d.hour) || !sc.Char(':') || !sc.Number(1, 2, d.minute)) {
      return std::nullopt;
    }
    if (sc.Char(':') && !sc.Number(1, 2, d.second)) return std::nullopt;
    if (!sc.AtEnd()) return std::nullopt;
  }
  if (!Valid(d)) return std::nullopt;
  return d;
}

std::string NormalisedText(const DateTime& d) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d.%02d.%02d %02d:%02d:%02d", d.year, d.month, d.day,
                d.hour, d.minute, d.second);
  return buf;
}

std::string ExportText(const DateTime& d) {
  std::string out;
  AppendExportText(out, d);
  return out;
}

void AppendExportText(std::string& out, const DateTime& d) {
  char buf[19];
  auto two = [&buf](int at, int v) {
    buf[at] = static_cast<char>('0' + v / 10);
    buf[at + 1] = static_cast<char>('0' + v % 10);
  };
  two(0, d.day);
  buf[2] = '.';
  two(3, d.month);
  buf[5] = '.';
  two(6, d.year / 100);
  two(8, d.year % 100);
  buf[10] = ' ';
  two(11, d.hour);
  buf[13] = ':';
  two(14, d.minute);
  buf[16] = ':';
  two(17, d.second);
  out.append(buf, sizeof buf);
}

std::optional<DateTime> FromUnixSeconds(uint64_t seconds) {
  // Beyond kMaxSecondsSinceYear1 lies past year 9999 in either count; below it the
  // conversion cannot overflow.
  if (seconds > static_cast<uint64_t>(kMaxSecondsSinceYear1)) return std::nullopt;
  return FromSecondsSinceYear1(static_cast<int64_t>(seconds) - kYear1UnixSeconds);
}

int64_t ToUnixSeconds(const DateTime& d) {
  return DaysFromCivil(d.year, static_cast<unsigned>(d.month), static_cast<unsigned>(d.day)) *
             86400 +
         d.hour * 3600 + d.minute * 60 + d.second;
}

int64_t SecondsSinceYear1(const DateTime& d) { return ToUnixSeconds(d) - kYear1UnixSeconds; }

std::optional<DateTime> FromSecondsSinceYear1(int64_t seconds) {
  if (seconds < 0 || seconds > kMaxSecondsSinceYear1) return std::nullopt;
  DateTime d;
  CivilFromDays(seconds / 86400 + kYear1UnixSeconds / 86400, d.year, d.month, d.day);
  const int64_t rest = seconds % 86400;
  d.hour = static_cast<int>(rest / 3600);
  d.minute = static_cast<int>(rest / 60 % 60);
  d.second = static_cast<int>(rest % 60);
  return d;
}

std::string FileDateText(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c == ' ') c = '_';
    else if (c == ':') c = '-';
  }
  return out;
}

std::string ClockText(uint64_t seconds) {
  char text[32];
  if (seconds >= 3600) {
    std::snprintf(text, sizeof text, "%llu:%02u:%02u",
                  static_cast<unsigned long long>(seconds / 3600),
                  static_cast<unsigned>(seconds / 60 % 60), static_cast<unsigned>(seconds % 60));
  } else {
    std::snprintf(text, sizeof text, "%u:%02u", static_cast<unsigned>(seconds / 60),
                  static_cast<unsigned>(seconds % 60));
  }
  return text;
}

std::string WindowBound(const std::string& value) {
  std::string text = value;
  for (char& c : text) {
    if (c == '_') c = ' ';
    else if (c == '-') c = ':';
  }
  if (auto dt = ParseDateTime(text)) return NormalisedText(*dt);
  return text;
}

}  // namespace histconv
