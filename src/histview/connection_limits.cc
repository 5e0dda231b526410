// First: on Windows the HTTP library needs <winsock2.h> ahead of any <windows.h>.
#include <httplib.h>

#include "histview/connection_limits.h"
#include "histview/model/request_limits.h"

namespace histconv::view {

void LimitConnections(httplib::Server& http) {
  // A connection waits for its first request, and between requests when kept alive, for the
  // keep-alive timeout; while reading a request, for the read timeout. Both are short: the
  // page sends whole requests at once.
  http.set_keep_alive_timeout(kReadTimeoutSeconds);
  http.set_read_timeout(kReadTimeoutSeconds, 0);
  http.set_write_timeout(kWriteTimeoutSeconds, 0);
  http.set_payload_max_length(kMaxBodyBytes);
  http.new_task_queue = [] { return new httplib::ThreadPool(static_cast<size_t>(kWorkers)); };
}

}  // namespace histconv::view
