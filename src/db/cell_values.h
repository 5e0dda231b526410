// Numbers read from database cells. Each read goes by the cell's storage class: an integer
// or real cell by its stored value, a text cell by its text without the blanks around it
// (TrimBlanks, then the whole-text parsers of text/number_text.h). NULL and blob cells are
// no number. The reads differ only in what they take and how they round reals.
//
// CellNumber is the one reading of a measurement's number, for the converter and the viewer
// alike (histview/cells.h shows no number as NaN).
#pragma once

#include <cstdint>
#include <optional>

#include "db/sqlite.h"

namespace histconv {

// An integer as it is: an integer cell, a real cell holding an integral value, or a text
// cell holding a decimal integer. Absent for anything else (an empty cell included).
std::optional<int64_t> CellExactInteger(const sql::Statement& row, int column);

// An integer with reals rounded: an integer cell, a real cell rounded half to even (absent
// when the result is not within +-9.2E+18), or a text cell holding a decimal integer.
std::optional<int64_t> CellIntegerRoundingReals(const sql::Statement& row, int column);

// A number rounded to the nearest integer, halves to even (2.5 -> 2, -2.5 -> -2), for an
// integer or real cell or a text cell holding a decimal integer or number (a leading "+"
// allowed). Absent for an empty cell, a text that is no number, or a value outside the
// range [min, max].
std::optional<int64_t> CellRoundedInteger(const sql::Statement& row, int column, int64_t min,
                                          int64_t max);

// A real rounded as CellRoundedInteger rounds a real cell.
std::optional<int64_t> RoundedReal(double value, int64_t min, int64_t max);

// A floating-point number: an integer cell (converted), a real cell as stored, or a text cell
// that a REAL column would have stored as a number (what SQLite's column affinity takes):
// blanks around it, a "+" or "-" sign, digits with a fraction and an exponent, a finite
// value. Absent for NULL, a blob, and every other text ("", "1,5", "inf", "nan", "0x10",
// "1e400", "12abc"). A history's REAL columns hold such texts as numbers already, so a text
// cell is a number only where a column without that affinity kept it as it was written.
std::optional<double> CellNumber(const sql::Statement& row, int column);

}  // namespace histconv
