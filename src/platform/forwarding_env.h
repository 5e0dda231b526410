// An environment that passes every call to another one: the base of environments that
// change only some of its calls (the console, say) and leave the rest to the real one.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/env.h"

namespace histconv {

// Hands calls straight to the wrapped environment and returns its results unchanged, so a derived
// class overrides just the calls it wants to alter. There is no catching here: an exception from
// the wrapped environment reaches the caller as it was thrown. The methods are forwarded
// independently of one another, so a class that changes how paths are seen has to override the
// related calls together. Overrides affect callers that come through this object; calls the
// wrapped environment makes on itself do not come back here.
class ForwardingEnv : public Env {
 public:
  // Keeps a reference and takes no ownership, so the wrapped environment must outlive this object.
  // It may itself be a forwarding one, which lets several layers be stacked.
  explicit ForwardingEnv(Env& real) : real_(real) {}

  void WriteLine(std::string_view t) override { real_.WriteLine(t); }
  void Write(std::string_view t) override { real_.Write(t); }
  void WaitKey() override { real_.WaitKey(); }
  bool ConsoleIsTerminal() override { return real_.ConsoleIsTerminal(); }
  bool ErrorOutputIsTerminal() override { return real_.ErrorOutputIsTerminal(); }
  void ShowNotice(std::string_view t) override { real_.ShowNotice(t); }
  void WriteErrorLine(std::string_view t) override { real_.WriteErrorLine(t); }
  void SleepMs(int ms) override { real_.SleepMs(ms); }
  void Trace(std::string_view t, bool error) override { real_.Trace(t, error); }
  bool FileExists(const std::string& p) override { return real_.FileExists(p); }
  bool DirExists(const std::string& p) override { return real_.DirExists(p); }
  bool RemoveFile(const std::string& p) override { return real_.RemoveFile(p); }
  StdioFile OpenFileForRead(const std::string& p) override { return real_.OpenFileForRead(p); }
  StdioFile CreateNewFile(const std::string& p) override { return real_.CreateNewFile(p); }
  StdioFile CreateOrTruncateFile(const std::string& p) override {
    return real_.CreateOrTruncateFile(p);
  }
  StdioFile OpenFileForAppend(const std::string& p) override { return real_.OpenFileForAppend(p); }
  void SeekFile(std::FILE* f, uint64_t offset) override { real_.SeekFile(f, offset); }
  void StartWritingOut(std::FILE* f, uint64_t offset, uint64_t length) override {
    real_.StartWritingOut(f, offset, length);
  }
  bool ReleaseFileSpace(const std::string& p, uint64_t offset, uint64_t length) override {
    return real_.ReleaseFileSpace(p, offset, length);
  }
  void MoveFileReplacing(const std::string& from, const std::string& to) override {
    real_.MoveFileReplacing(from, to);
  }
  void MoveFileNoReplace(const std::string& from, const std::string& to) override {
    real_.MoveFileNoReplace(from, to);
  }
  uint64_t FileLength(const std::string& p) override { return real_.FileLength(p); }
  std::optional<int64_t> FileModifiedTime(const std::string& p) override {
    return real_.FileModifiedTime(p);
  }
  std::string FullPath(const std::string& p) override { return real_.FullPath(p); }
  std::string LinkTarget(const std::string& p) override { return real_.LinkTarget(p); }
  bool IsSameFile(const std::string& a, const std::string& b) override {
    return real_.IsSameFile(a, b);
  }
  std::string LongPathForm(const std::string& p) override { return real_.LongPathForm(p); }
  // If the wrapped environment checks for existing folders while doing this, it uses its own
  // DirExists, not an override in a derived class.
  void MakeDirs(const std::string& p) override { real_.MakeDirs(p); }
  void RemoveTree(const std::string& p) override { real_.RemoveTree(p); }
  std::vector<std::string> ListFiles(const std::string& p) override { return real_.ListFiles(p); }
  std::vector<std::string> ListFolders(const std::string& p) override {
    return real_.ListFolders(p);
  }
  bool IsPrivateFolder(const std::string& p) override { return real_.IsPrivateFolder(p); }
  // An absent value passes through as it is; no fallback folder is chosen here.
  std::optional<std::string> TempDir() override { return real_.TempDir(); }
  std::string MakeUniqueDir(const std::string& parent, const std::string& prefix) override {
    return real_.MakeUniqueDir(parent, prefix);
  }
  std::optional<uint64_t> FreeSpace(const std::string& p) override { return real_.FreeSpace(p); }
  int64_t ProcessId() override { return real_.ProcessId(); }
  bool ProcessAlive(int64_t pid) override { return real_.ProcessAlive(pid); }
  // Ownership of the child process object goes to the caller; nothing about it is remembered here.
  std::unique_ptr<ChildProcess> StartProcess(const ProcessStart& s) override {
    return real_.StartProcess(s);
  }
  unsigned ProcessorCount() override { return real_.ProcessorCount(); }
  std::string ExecutablePath() override { return real_.ExecutablePath(); }
  std::optional<std::string> EnvironmentVariable(const std::string& n) override {
    return real_.EnvironmentVariable(n);
  }
  void OpenBrowser(const std::string& url) override { real_.OpenBrowser(url); }
  std::string RandomBytes(std::size_t n) override { return real_.RandomBytes(n); }
  // The handler arrives by value and is moved on, which spares a second copy of whatever it has
  // captured.
  void OnInterrupt(std::function<void()> f) override { real_.OnInterrupt(std::move(f)); }
  [[noreturn]] void EndAsInterrupted() override {
    // The abort after this call keeps the [[noreturn]] promise: should an implementation come
    // back, the process ends here instead of running into undefined behaviour.
    real_.EndAsInterrupted();
    std::abort();   // not reached
  }

 protected:
  // Protected so that an override can do its own work and still call the real environment, for
  // example to record a line and then write it.
  Env& real_;
};

}  // namespace histconv
