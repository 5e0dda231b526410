// The trace log: diagnostic lines to the trace channel; error entries also reach the
// user through the message box and hold the run until acknowledged.
#pragma once

#include <string_view>

#include "platform/env.h"

namespace Velkor {

class Tracelog {
 public:
  explicit Tracelog(histconv::Env& env) : env_(&env) {}

  // The message itself, one line.
  void trace_msg(std::string_view message) const;
  // "{class}::{method} >> {message}"
  void trace_msg(std::string_view class_name, std::string_view method,
                 std::string_view message) const;
  // "файл{file}::Строка {line}::{method} >> {message}", error entry and message box.
  void trace_err(std::string_view file, int line, std::string_view method,
                 std::string_view message) const;
  // "{class}::{method} >> {message}", error entry and message box.
  void trace_err(std::string_view class_name, std::string_view method,
                 std::string_view message) const;
  // The message itself, error entry and message box.
  void trace_err(std::string_view message) const;

  histconv::Env& env() const { return *env_; }

 private:
  void Error(std::string_view text) const;

  histconv::Env* env_;
};

}  // namespace Velkor
