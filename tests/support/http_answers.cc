#include "support/http_answers.h"

#include <cctype>
#include <cstdlib>
#include <optional>
#include <stdexcept>

namespace histconv::testing {

namespace {

[[noreturn]] void Wrong(const std::string& what) { throw std::runtime_error(what); }

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The answer at `at`, which moves past it.
HttpAnswer ReadAnswer(std::string_view out, size_t& at, bool heads, size_t maxBody) {
  const size_t end = out.find("\r\n\r\n", at);
  if (end == std::string_view::npos) Wrong("an answer without the end of its headers");
  const std::string_view head = out.substr(at, end - at);
  if (head.substr(0, 9) != "HTTP/1.1 " || head.size() < 12) {
    Wrong("an answer without a status line: " + std::string(head.substr(0, 40)));
  }
  HttpAnswer a;
  a.status = std::atoi(std::string(head.substr(9, 3)).c_str());
  for (size_t line = head.find("\r\n"); line != std::string_view::npos;) {
    const size_t next = head.find("\r\n", line + 2);
    const std::string_view h = head.substr(line + 2, next == std::string_view::npos
                                                          ? std::string_view::npos
                                                          : next - line - 2);
    const size_t colon = h.find(": ");
    if (colon == std::string_view::npos) Wrong("a header without a value: " + std::string(h));
    a.headers[Lower(h.substr(0, colon))] = std::string(h.substr(colon + 2));
    line = next;
  }
  at = end + 4;
  a.bodiless = a.status == 100 ||
               (heads && (at == out.size() || out.substr(at, 9) == "HTTP/1.1 "));
  if (a.bodiless) return a;
  if (a.headers["transfer-encoding"] == "chunked") {
    for (;;) {
      const size_t eol = out.find("\r\n", at);
      if (eol == std::string_view::npos) Wrong("a chunk without its size");
      const size_t size = std::strtoull(std::string(out.substr(at, eol - at)).c_str(), nullptr, 16);
      at = eol + 2;
      if (size > maxBody || out.size() - at < size + 2 || out.substr(at + size, 2) != "\r\n") {
        Wrong("a chunk cut short");
      }
      a.body.append(out.substr(at, size));
      at += size + 2;
      if (a.body.size() > maxBody) Wrong("a body beyond " + std::to_string(maxBody) + " bytes");
      if (size == 0) break;
    }
  } else if (a.headers.count("content-length")) {
    const size_t length = std::strtoull(a.headers["content-length"].c_str(), nullptr, 10);
    if (length > maxBody) Wrong("a body of " + std::to_string(length) + " bytes");
    if (out.size() - at < length) Wrong("a body shorter than its Content-Length");
    a.body = std::string(out.substr(at, length));
    at += length;
  }
  return a;
}

}  // namespace

std::vector<HttpAnswer> ReadHttpAnswers(std::string_view bytes, bool heads, size_t maxBody) {
  std::vector<HttpAnswer> answers;
  for (size_t at = 0; at < bytes.size();) answers.push_back(ReadAnswer(bytes, at, heads, maxBody));
  return answers;
}

}  // namespace histconv::testing
