// Date-time texts. The history database writes "yyyy.MM.dd HH:mm:ss" (the normalised form);
// the export writes "dd.MM.yyyy HH:mm:ss"; file names use "yyyy.MM.dd_HH-mm-ss".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace histconv {

struct DateTime {
  int year = 1, month = 1, day = 1, hour = 0, minute = 0, second = 0;
  friend bool operator==(const DateTime&, const DateTime&) = default;
};

// Reads a date and time. Accepted forms (Y year of four digits; M, D, h, m, s of one
// or two digits; the time may be left out, meaning midnight, and the seconds too):
//   Y.M.D h:m:s   Y-M-D h:m:s   Y-M-DTh:m:s   Y/M/D h:m:s   D.M.Y h:m:s
// Leading and trailing blanks are allowed. Calendar dates of years 1 to 9999 only.
std::optional<DateTime> ParseDateTime(std::string_view text);

std::string NormalisedText(const DateTime& dt);   // yyyy.MM.dd HH:mm:ss
std::string ExportText(const DateTime& dt);       // dd.MM.yyyy HH:mm:ss
// Appends ExportText(dt) to out without temporary strings (the export's row loop).
void AppendExportText(std::string& out, const DateTime& dt);

// Seconds since 1970-01-01 00:00:00 (no time zone) as a date-time; absent beyond year 9999.
std::optional<DateTime> FromUnixSeconds(uint64_t seconds);
int64_t ToUnixSeconds(const DateTime& dt);   // may be negative before 1970

// Seconds since 0001-01-01 00:00:00 (proleptic Gregorian calendar, no time zone) and back.
// kMaxSecondsSinceYear1 is 9999-12-31 23:59:59; outside 0 to that value there is no date-time.
constexpr int64_t kMaxSecondsSinceYear1 = 315537897599LL;
int64_t SecondsSinceYear1(const DateTime& dt);
std::optional<DateTime> FromSecondsSinceYear1(int64_t seconds);

// Every blank replaced by "_" and every ":" by "-" (2016.10.25 12:34:56 -> 2016.10.25_12-34-56).
std::string FileDateText(std::string_view text);

// A span of time as a clock shows it: "m:ss" below an hour, "h:mm:ss" from one on
// (65 -> "1:05", 3723 -> "1:02:03").
std::string ClockText(uint64_t seconds);

bool IsLeapYear(int year);
int DaysInMonth(int year, int month);

// A window bound as -dt and -enddt take it: "_" stands for the blank and "-" for ":" (the
// documented form yyyy.MM.dd_HH-mm-ss), then a date-time text is normalised to
// "yyyy.MM.dd HH:mm:ss"; a text that does not parse stays as replaced, so that DateVerify
// rejects it.
std::string WindowBound(const std::string& value);

}  // namespace histconv
