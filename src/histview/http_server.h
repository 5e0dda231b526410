// The viewer's HTTP server (cpp-httplib's), which can also answer the requests of one
// connection given as bytes, in the calling thread and without a socket: the same parsing,
// limits, routing and handlers that a connection's bytes go through. The fuzzing of requests
// and the tests drive it so, with no port taken and no thread waiting on one.
#pragma once

// First: on Windows the HTTP library needs <winsock2.h> ahead of any <windows.h>.
#include <httplib.h>

#include <string>
#include <string_view>

namespace histconv::view {

class HttpServer : public httplib::Server {
 public:
  // The answers to the requests, one after another on a connection kept alive (as many
  // as the server serves on one connection), as the bytes a client would receive. Bytes
  // after the last whole request, or after one that closes the connection, go unread.
  // port: the server's own, which the request's Host names.
  std::string AnswerBytes(std::string_view requests, int port);
};

}  // namespace histconv::view
