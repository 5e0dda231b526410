// The window of time a request asks for, checked against the whole history, and the
// failure of a request.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

namespace histconv::view {

// A failure caused by what the user asked for (an unknown item, a window outside the
// history): the server answers 400 with its text.
class RequestError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Bounds in seconds since 1970-01-01 00:00:00 of the history's own clock, both included.
struct Window {
  int64_t from = 0;
  int64_t to = 0;
};

// The window as the user asked for it, checked against the whole history (absent: a history
// without records) with a Velkor::Period (absolute window: the whole history; user window:
// the request). A window that reaches beyond the history is cut to it; one that lies wholly
// outside, or ends before it begins, is a RequestError.
Window CheckWindow(const std::optional<Window>& whole, int64_t from, int64_t to);
// Reads two bounds in the forms of -dt/-enddt; either may be empty (the history's own
// bound). RequestError for a text that is no date-time.
Window ParseWindow(const std::optional<Window>& whole, const std::string& from,
                   const std::string& to);

}  // namespace histconv::view
