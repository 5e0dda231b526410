// Environments for running converter stages inside the viewer: everything is the real
// environment's except the console, whose lines must not mix with the viewer's own stdout
// (its first line is the address) or must reach the page instead.
#pragma once

#include <string>

#include "platform/env.h"

namespace histconv::view {

// Forwards every call to another environment.
class ForwardingEnv : public Env {
 public:
  explicit ForwardingEnv(Env& real) : real_(real) {}

  void WriteLine(std::string_view t) override { real_.WriteLine(t); }
  void Write(std::string_view t) override { real_.Write(t); }
  void WaitKey() override { real_.WaitKey(); }
  bool ConsoleIsTerminal() override { return real_.ConsoleIsTerminal(); }
  void MessageBox(std::string_view t) override { real_.MessageBox(t); }
  void WriteErrorLine(std::string_view t) override { real_.WriteErrorLine(t); }
  void SleepMs(int ms) override { real_.SleepMs(ms); }
  void Trace(std::string_view t, bool error) override { real_.Trace(t, error); }
  bool FileExists(const std::string& p) override { return real_.FileExists(p); }
  bool DirExists(const std::string& p) override { return real_.DirExists(p); }
  RemoveResult RemoveFile(const std::string& p) override { return real_.RemoveFile(p); }
  void MakeDirs(const std::string& p) override { real_.MakeDirs(p); }
  bool RemoveTree(const std::string& p) override { return real_.RemoveTree(p); }
  std::vector<std::string> ListFiles(const std::string& p) override { return real_.ListFiles(p); }
  std::vector<std::string> ListFolders(const std::string& p) override {
    return real_.ListFolders(p);
  }
  bool IsPrivateFolder(const std::string& p) override { return real_.IsPrivateFolder(p); }
  std::optional<std::string> TempDir() override { return real_.TempDir(); }
  std::string MakeUniqueDir(const std::string& parent, const std::string& prefix) override {
    return real_.MakeUniqueDir(parent, prefix);
  }
  std::optional<uint64_t> FreeSpace(const std::string& p) override { return real_.FreeSpace(p); }
  int64_t ProcessId() override { return real_.ProcessId(); }
  bool ProcessAlive(int64_t pid) override { return real_.ProcessAlive(pid); }
  bool OpenBrowser(const std::string& url) override { return real_.OpenBrowser(url); }
  std::string RandomBytes(std::size_t n) override { return real_.RandomBytes(n); }
  void OnInterrupt(std::function<void()> f) override { real_.OnInterrupt(std::move(f)); }

 protected:
  Env& real_;
};

// Console lines and message boxes go to the error output; nothing waits for a key.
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
  void MessageBox(std::string_view t) override { real_.WriteErrorLine(t); }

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
  void MessageBox(std::string_view t) override { (text += t) += '\n'; }
  void WriteErrorLine(std::string_view t) override { (text += t) += '\n'; }
};

}  // namespace histconv::view
