#include "histview/http_server.h"

#include <algorithm>
#include <cstring>

namespace histconv::view {

namespace {

// A connection from 127.0.0.1 that holds the bytes it sends and keeps those written back.
class MemoryConnection : public httplib::Stream {
 public:
  MemoryConnection(std::string_view in, int port) : in_(in), port_(port) {}

  bool is_readable() const override { return true; }
  bool is_writable() const override { return true; }
  // After the last byte, as from a client that sends nothing more and waits for the
  // answers: the read times out.
  ssize_t read(char* ptr, size_t size) override {
    if (at_ == in_.size()) return -1;
    const size_t n = std::min(size, in_.size() - at_);
    std::memcpy(ptr, in_.data() + at_, n);
    at_ += n;
    return static_cast<ssize_t>(n);
  }
  ssize_t write(const char* ptr, size_t size) override {
    out_.append(ptr, size);
    return static_cast<ssize_t>(size);
  }
  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    ip = "127.0.0.1";
    port = 1;
  }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    ip = "127.0.0.1";
    port = port_;
  }
  // No socket: 0, which passes the library's check that a socket is below FD_SETSIZE.
  socket_t socket() const override { return 0; }

  bool Unread() const { return at_ < in_.size(); }
  std::string& Written() { return out_; }

 private:
  std::string_view in_;
  size_t at_ = 0;
  int port_;
  std::string out_;
};

}  // namespace

std::string HttpServer::AnswerBytes(std::string_view requests, int port) {
  MemoryConnection connection(requests, port);
  // Answers streamed by a content provider are written only while the server has its
  // listening socket; one that has none is given a stand-in (never used) meanwhile.
  socket_t none = INVALID_SOCKET;
  const bool standIn = svr_sock_.compare_exchange_strong(none, 0);
  struct Restore {
    std::atomic<socket_t>& sock;
    bool standIn;
    ~Restore() {
      if (standIn) sock = INVALID_SOCKET;
    }
  } restore{svr_sock_, standIn};
  // As the library serves a socket: the last request it serves closes the connection.
  for (size_t left = keep_alive_max_count_; left > 0 && connection.Unread(); --left) {
    bool closed = false;
    if (!process_request(connection, left == 1, closed, nullptr) || closed) break;
  }
  return std::move(connection.Written());
}

}  // namespace histconv::view
