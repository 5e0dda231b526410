#include "histview/parts/moment.h"

#include <cstdio>
#include <limits>

#include "common/error.h"

namespace Velkor {

namespace {

// "H:mm" or "H:mm:ss" (hour of one or two digits, minutes and seconds of two).
std::optional<int32_t> ParseTimeOfDay(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  auto digit = [&](size_t i) { return i < s.size() && s[i] >= '0' && s[i] <= '9'; };
  size_t i = 0;
  int hour = 0;
  while (i < 2 && digit(i)) hour = hour * 10 + (s[i++] - '0');
  if (i == 0 || i >= s.size() || s[i] != ':') return std::nullopt;
  auto two = [&](size_t at, int& out) {
    if (!digit(at) || !digit(at + 1)) return false;
    out = (s[at] - '0') * 10 + (s[at + 1] - '0');
    return true;
  };
  int minute = 0, second = 0;
  if (!two(i + 1, minute)) return std::nullopt;
  i += 3;
  if (i < s.size()) {
    if (s[i] != ':' || !two(i + 1, second) || i + 3 != s.size()) return std::nullopt;
  }
  if (hour > 23 || minute > 59 || second > 59) return std::nullopt;
  return (hour * 60 + minute) * 60 + second;
}

}  // namespace

std::optional<Moment> Moment::FromSecondsSinceYear1(int64_t seconds) {
  if (seconds < 0 || seconds > histconv::kMaxSecondsSinceYear1) return std::nullopt;
  return Moment(seconds);
}

std::optional<Moment> Moment::From(const histconv::DateTime& dt) {
  if (dt.year < 1 || dt.year > 9999 || dt.month < 1 || dt.month > 12 || dt.day < 1 ||
      dt.day > histconv::DaysInMonth(dt.year, dt.month) || dt.hour < 0 || dt.hour > 23 ||
      dt.minute < 0 || dt.minute > 59 || dt.second < 0 || dt.second > 59) {
    return std::nullopt;
  }
  return Moment(histconv::SecondsSinceYear1(dt));
}

Moment Moment::At(int year, int month, int day, int hour, int minute, int second) {
  auto m = From(histconv::DateTime{year, month, day, hour, minute, second});
  if (!m) throw histconv::Error("не является датой и временем");
  return *m;
}

std::optional<Moment> Moment::Parse(std::string_view text) {
  if (auto tod = ParseTimeOfDay(text)) return Moment(*tod);
  auto dt = histconv::ParseDateTime(text);
  if (!dt) return std::nullopt;
  return From(*dt);
}

histconv::DateTime Moment::ToDateTime() const {
  return *histconv::FromSecondsSinceYear1(seconds_);   // always in range
}

std::string Moment::GeneralText() const { return histconv::ExportText(ToDateTime()); }

std::string Moment::LongTimeText() const {
  const int32_t t = TimeOfDaySeconds();
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", t / 3600, t / 60 % 60, t % 60);
  return buf;
}

std::optional<Moment> Moment::Plus(TimeSpan span) const {
  const int64_t s = span.TotalSeconds();
  // Both operands lie far inside int64, except a span near its ends.
  if (s > 0 && seconds_ > std::numeric_limits<int64_t>::max() - s) return std::nullopt;
  if (s < 0 && seconds_ < std::numeric_limits<int64_t>::min() - s) return std::nullopt;
  return FromSecondsSinceYear1(seconds_ + s);
}

}  // namespace Velkor
