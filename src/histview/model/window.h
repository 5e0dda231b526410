// The window of time a request asks for, checked against the whole history.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "histview/model/request_error.h"
#include "histview/store/time_window.h"

namespace histconv::view {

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
