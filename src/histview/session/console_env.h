// Environments for running converter stages inside the viewer: everything is the real
// environment's except the console, whose lines must not mix with the viewer's own stdout
// (its first line is the address) or must reach the page instead.
#pragma once

#include <string>
#include <vector>

#include "platform/forwarding_env.h"

namespace histconv::view {

// Console lines and message boxes go to the error output; nothing waits for a key. The
// message boxes' texts (the damaged-history warning of the error history import among them)
// are kept in `notices` too, for the page.
class ErrorConsoleEnv : public ForwardingEnv {
 public:
  using ForwardingEnv::ForwardingEnv;
  void WriteLine(std::string_view t) override {
    real_.WriteErrorLine(pending_ + std::string(t));
    pending_.clear();
  }
  // Text without a line end waits for the rest of its line.
  void Write(std::string_view t) override { pending_ += t; }
  void WaitKey() override {}
  bool ConsoleIsTerminal() override { return false; }
  void ShowNotice(std::string_view t) override {
    notices.emplace_back(t);
    real_.WriteErrorLine(t);
  }
  std::vector<std::string> notices;

 private:
  std::string pending_;
};

// Console lines and message boxes are kept in `text` (for the page); nothing waits.
class CapturingEnv : public ForwardingEnv {
 public:
  using ForwardingEnv::ForwardingEnv;
  std::string text;
  void WriteLine(std::string_view t) override { (text += t) += '\n'; }
  void Write(std::string_view t) override { text += t; }
  void WaitKey() override {}
  bool ConsoleIsTerminal() override { return false; }
  void ShowNotice(std::string_view t) override { (text += t) += '\n'; }
  void WriteErrorLine(std::string_view t) override { (text += t) += '\n'; }
};

}  // namespace histconv::view
