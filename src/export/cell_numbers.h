// Whole numbers read from database cells, as the export reads ids, settings and versions.
#pragma once

#include <cstdint>
#include <optional>

#include "db/sqlite.h"

namespace histconv {

// An id: an integer cell, a real cell with an integral value, or a text cell holding an
// integer in decimal. Absent for anything else (an empty cell included).
std::optional<int64_t> CellId(const sql::Statement& row, int column);

// A number rounded to the nearest integer, halves to even (2.5 -> 2, -2.5 -> -2), for an
// integer or real cell or a text cell holding a decimal number. Absent for an empty cell,
// a text that is no number, or a value outside the range [min, max].
std::optional<int64_t> CellRounded(const sql::Statement& row, int column, int64_t min,
                                   int64_t max);

}  // namespace histconv
