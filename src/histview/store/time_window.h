// A window of time: the rows of a history between two times.
#pragma once

#include <cstdint>

namespace histconv::view {

// Bounds in seconds since 1970-01-01 00:00:00 of the history's own clock, both included.
struct Window {
  int64_t from = 0;
  int64_t to = 0;
};

}  // namespace histconv::view
