// The end of a viewer before it serves: the user ends it (Ctrl+C, the console window closed)
// while its source is still being unpacked, built or indexed. The work cannot be stopped in
// the middle, so the folder it works in is removed under it, nothing new may be made through
// the environment from then on, and the process ends. A folder that cannot go whole (a file
// still open on Windows) keeps an owner record of this process, so that the next start
// sweeps it.
#pragma once

#include <atomic>
#include <mutex>
#include <optional>
#include <string>

#include "histview/session/console_env.h"
#include "platform/env.h"

namespace histconv::view {

class Abandonment {
 public:
  explicit Abandonment(Env& env) : env_(env) {}

  // The folder the source's work goes into, once made.
  void Watch(const std::string& folder);
  // Whether Abandon was called.
  bool Abandoned() const { return abandoned_; }
  // From now on nothing is made through an AbandonableEnv; the watched folder goes.
  void Abandon();

 private:
  Env& env_;
  std::mutex mutex_;
  std::optional<std::string> folder_;
  std::atomic<bool> abandoned_{false};
};

// The environment of a source's work: console lines to the error output (ErrorConsoleEnv),
// and, once the viewer is abandoned, no folder or file made any more (Error instead).
class AbandonableEnv : public ErrorConsoleEnv {
 public:
  AbandonableEnv(Env& real, const Abandonment* abandonment)
      : ErrorConsoleEnv(real), abandonment_(abandonment) {}

  StdioFile CreateNewFile(const std::string& p) override {
    Check();
    return ErrorConsoleEnv::CreateNewFile(p);
  }
  StdioFile CreateOrTruncateFile(const std::string& p) override {
    Check();
    return ErrorConsoleEnv::CreateOrTruncateFile(p);
  }
  void MoveFileReplacing(const std::string& from, const std::string& to) override {
    Check();
    ErrorConsoleEnv::MoveFileReplacing(from, to);
  }
  void MakeDirs(const std::string& p) override {
    Check();
    ErrorConsoleEnv::MakeDirs(p);
  }
  std::string MakeUniqueDir(const std::string& parent, const std::string& prefix) override {
    Check();
    return ErrorConsoleEnv::MakeUniqueDir(parent, prefix);
  }

 private:
  void Check() const;

  const Abandonment* abandonment_;
};

}  // namespace histconv::view
