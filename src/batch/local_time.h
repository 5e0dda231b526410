// Times of this machine's clock as the table of outcomes gives them: the local time,
// "yyyy-MM-ddTHH:mm:ss".
#pragma once

#include <cstdint>
#include <string>

namespace histconv::batch {

// The local time of a moment in nanoseconds since 1970-01-01 00:00:00 UTC; empty when the
// C library cannot tell it.
std::string LocalTimeText(int64_t unixNs);

// The local time now.
std::string LocalTimeNow();

}  // namespace histconv::batch
