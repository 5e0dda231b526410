// Date-times and time spans of the viewer, to the whole second.
//
// A Moment is a count of whole seconds since 0001-01-01 00:00:00 (proleptic Gregorian
// calendar, no time zone); it holds 0001-01-01 00:00:00 to 9999-12-31 23:59:59. A default
// Moment is the lowest date-time. A TimeSpan is a signed count of whole seconds.
//
// Text forms of the viewer (fixed, whatever the machine's regional settings):
//   general date-and-time form  "dd.MM.yyyy HH:mm:ss"   (25.10.2016 12:34:56)
//   long time form              "HH:mm:ss"              (12:34:56)
// Texts read as date-times: every form of ParseDateTime (among them the history database's
// "yyyy.MM.dd HH:mm:ss" and the general form above), and a bare time "H:mm" or "H:mm:ss",
// which means that time on the lowest date.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "text/date_text.h"

namespace Velkor {

class TimeSpan {
 public:
  constexpr TimeSpan() = default;
  constexpr explicit TimeSpan(int64_t seconds) : seconds_(seconds) {}
  static constexpr TimeSpan Zero() { return TimeSpan(); }

  // Signed components, each truncated toward zero (-90061 s: -1 d, -1 h, -1 min, -1 s).
  constexpr int64_t Days() const { return seconds_ / 86400; }
  constexpr int64_t Hours() const { return seconds_ / 3600 % 24; }
  constexpr int64_t Minutes() const { return seconds_ / 60 % 60; }
  constexpr int64_t Seconds() const { return seconds_ % 60; }
  // ((days * 24 + hours) * 60 + minutes) * 60 + seconds, in 64-bit arithmetic: the components
  // truncate alike, so this is the count itself.
  constexpr int64_t TotalSeconds() const { return seconds_; }

  friend constexpr auto operator<=>(TimeSpan, TimeSpan) = default;

 private:
  int64_t seconds_ = 0;
};

class Moment {
 public:
  constexpr Moment() = default;   // 0001-01-01 00:00:00
  static constexpr Moment Min() { return Moment(); }
  static constexpr Moment Max() { return Moment(histconv::kMaxSecondsSinceYear1); }

  // Absent outside the range of Moment.
  static std::optional<Moment> FromSecondsSinceYear1(int64_t seconds);
  // Absent for a date or time that does not exist (2013.02.29, 24:00:00, year 0).
  static std::optional<Moment> From(const histconv::DateTime& dt);
  // A valid calendar date-time; throws histconv::Error otherwise.
  static Moment At(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);
  // Reads a text in one of the forms listed above; absent when it is not a date-time.
  static std::optional<Moment> Parse(std::string_view text);

  int64_t SecondsSinceYear1() const { return seconds_; }
  histconv::DateTime ToDateTime() const;
  // (hour * 60 + minute) * 60 + second.
  int32_t TimeOfDaySeconds() const { return static_cast<int32_t>(seconds_ % 86400); }

  std::string GeneralText() const;    // dd.MM.yyyy HH:mm:ss
  std::string LongTimeText() const;   // HH:mm:ss

  // This moment moved by a span; absent when the result leaves the range of Moment.
  std::optional<Moment> Plus(TimeSpan span) const;
  friend TimeSpan operator-(Moment a, Moment b) {
    return TimeSpan(a.seconds_ - b.seconds_);
  }
  friend constexpr auto operator<=>(Moment, Moment) = default;

 private:
  constexpr explicit Moment(int64_t seconds) : seconds_(seconds) {}
  int64_t seconds_ = 0;
};

}  // namespace Velkor
