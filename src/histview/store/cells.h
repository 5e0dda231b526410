// How the viewer reads the cells of a history database: the times of DTime cells, numbers
// and integers from cells of any type, and the times as the page's charts count them.
//
// Times are whole seconds since 1970-01-01 00:00:00 of the history's own clock (no time
// zone).
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "db/sqlite.h"

namespace histconv::view {

// A cell without a number.
inline constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Seconds from 0001-01-01 to 1970-01-01: the offset between Velkor::Moment and the charts'
// times.
int64_t UnixEpochSinceYear1();

// The time of a DTime cell: the stored form "yyyy.MM.dd HH:mm:ss" read directly, any other
// date-time form through the general reader. Absent for a text that is no date-time.
std::optional<int64_t> CellTime(std::string_view text);
// "yyyy.MM.dd HH:mm:ss"; empty for a time outside the calendar.
std::string TimeText(int64_t unixSeconds);

// A cell as a number, by the converter's rule (CellNumber of db/cell_values.h: integers and
// reals as stored, a text that a REAL column would have stored as a number); NaN for none.
double CellNumber(const sql::Statement& s, int column);
// A cell as an integer: an integer as stored, a number of any other form when it is whole.
std::optional<int64_t> CellInteger(const sql::Statement& s, int column);

}  // namespace histconv::view
