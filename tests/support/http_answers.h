// The answers an HTTP/1.1 server wrote on one connection, read back one after another: for
// the tests and the fuzzing of the viewer's server, which answers a connection's bytes
// in-process (histview/http_server.h).
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace histconv::testing {

struct HttpAnswer {
  int status = 0;
  std::map<std::string, std::string> headers;   // by their names in lower case
  std::string body;                             // a chunked one joined
  bool bodiless = false;                        // an interim answer (100), or one to HEAD
};

// Every answer of the bytes, interim ones (100 Continue) included. heads: the requests may
// include HEAD, whose answers carry no body (taken so where the headers are followed at once
// by the next answer or the end). Throws std::runtime_error, naming what is wrong, at bytes
// that are not a whole answer or a body larger than maxBody.
std::vector<HttpAnswer> ReadHttpAnswers(std::string_view bytes, bool heads, size_t maxBody);

}  // namespace histconv::testing
