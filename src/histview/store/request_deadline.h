// The deadline of the request a worker thread serves. The server starts it when a request
// arrives; long loops (reading columns, reducing them) check it and give up with
// RequestTimeout once it has passed. On a thread without a deadline the checks do nothing.
#pragma once

#include <chrono>
#include <stdexcept>

namespace histconv::view {

class RequestTimeout : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class RequestDeadline {
 public:
  // Starts (or restarts) the deadline of this thread's request: `time` from now.
  static void Start(std::chrono::milliseconds time);
  // Clears this thread's deadline.
  static void Clear();
  // Throws RequestTimeout when this thread's deadline has passed.
  static void Check();
};

// Calls RequestDeadline::Check once every `every` calls: cheap enough for a loop over rows.
class DeadlineTicker {
 public:
  explicit DeadlineTicker(unsigned every = 4096) : every_(every) {}
  void Tick() {
    if (++count_ >= every_) {
      count_ = 0;
      RequestDeadline::Check();
    }
  }

 private:
  unsigned every_;
  unsigned count_ = 0;
};

}  // namespace histconv::view
