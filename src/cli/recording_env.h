// An environment for work done ahead on a second thread: what it would show the user
// (console, error output, message boxes, key waits, trace) is recorded instead, to be shown
// later on the real environment, in the same order, or dropped; everything else is passed to
// the real environment, whose file and process operations may be called from any thread.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/env.h"

namespace histconv {

class RecordingEnv : public Env {
 public:
  explicit RecordingEnv(Env& real) : real_(real) {}

  void WriteLine(std::string_view text) override { Add(kLine, text); }
  void Write(std::string_view text) override {
    // Runs of texts alone (the progress marks) are kept as one.
    if (!shown_.empty() && shown_.back().kind == kText) {
      shown_.back().text += text;
    } else {
      Add(kText, text);
    }
  }
  void WaitKey() override { Add(kKey, {}); }
  bool ConsoleIsTerminal() override { return real_.ConsoleIsTerminal(); }
  void MessageBox(std::string_view text) override { Add(kBox, text); }
  void WriteErrorLine(std::string_view text) override { Add(kErrorLine, text); }
  void SleepMs(int milliseconds) override { real_.SleepMs(milliseconds); }
  void Trace(std::string_view text, bool error) override {
    Add(error ? kErrorTrace : kTrace, text);
  }

  bool FileExists(const std::string& path) override { return real_.FileExists(path); }
  bool DirExists(const std::string& path) override { return real_.DirExists(path); }
  RemoveResult RemoveFile(const std::string& path) override { return real_.RemoveFile(path); }
  void MakeDirs(const std::string& path) override { real_.MakeDirs(path); }
  bool RemoveTree(const std::string& path) override { return real_.RemoveTree(path); }
  std::vector<std::string> ListFiles(const std::string& path) override {
    return real_.ListFiles(path);
  }
  std::vector<std::string> ListFolders(const std::string& path) override {
    return real_.ListFolders(path);
  }
  bool IsPrivateFolder(const std::string& path) override { return real_.IsPrivateFolder(path); }
  std::optional<std::string> TempDir() override { return real_.TempDir(); }
  std::string MakeUniqueDir(const std::string& parent, const std::string& prefix) override {
    return real_.MakeUniqueDir(parent, prefix);
  }
  std::optional<uint64_t> FreeSpace(const std::string& path) override {
    return real_.FreeSpace(path);
  }
  int64_t ProcessId() override { return real_.ProcessId(); }
  bool ProcessAlive(int64_t pid) override { return real_.ProcessAlive(pid); }
  bool OpenBrowser(const std::string& url) override { return real_.OpenBrowser(url); }
  std::string RandomBytes(std::size_t count) override { return real_.RandomBytes(count); }
  void OnInterrupt(std::function<void()> onInterrupt) override {
    real_.OnInterrupt(std::move(onInterrupt));
  }

  // Shows what was recorded on the real environment, in its order, and forgets it.
  void Replay() {
    for (const Shown& s : shown_) {
      switch (s.kind) {
        case kLine: real_.WriteLine(s.text); break;
        case kText: real_.Write(s.text); break;
        case kKey: real_.WaitKey(); break;
        case kBox: real_.MessageBox(s.text); break;
        case kErrorLine: real_.WriteErrorLine(s.text); break;
        case kTrace: real_.Trace(s.text, false); break;
        case kErrorTrace: real_.Trace(s.text, true); break;
      }
    }
    shown_.clear();
  }

 private:
  enum Kind { kLine, kText, kKey, kBox, kErrorLine, kTrace, kErrorTrace };
  struct Shown {
    Kind kind;
    std::string text;
  };
  void Add(Kind kind, std::string_view text) { shown_.push_back({kind, std::string(text)}); }

  Env& real_;
  std::vector<Shown> shown_;
};

}  // namespace histconv
