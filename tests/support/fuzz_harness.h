// Shared pieces of the fuzz harnesses (POSIX only, as libFuzzer is here): a quiet
// environment and a private scratch folder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/forwarding_env.h"

namespace histconv::fuzz {

// The real file system, but console, notices, pauses, key waits and trace are
// swallowed, so that an iteration costs no output and no waiting.
class QuietEnv : public ForwardingEnv {
 public:
  QuietEnv() : ForwardingEnv(Env::Default()) {}
  void WriteLine(std::string_view) override {}
  void Write(std::string_view) override {}
  void WaitKey() override {}
  bool ConsoleIsTerminal() override { return false; }
  void ShowNotice(std::string_view) override {}
  void WriteErrorLine(std::string_view) override {}
  void SleepMs(int) override {}
  void Trace(std::string_view, bool) override {}
};

// A private folder of this process (mode 0700, on a memory file system when there is
// one), made at the first use and removed when the process ends normally. Each
// iteration starts with Clear(), which empties it.
class Scratch {
 public:
  static Scratch& Get();
  const std::string& path() const { return path_; }
  std::string File(std::string_view name) const { return path_ + "/" + std::string(name); }
  void Clear() const;
  ~Scratch();

 private:
  Scratch();
  std::string path_;
};

// Writes the bytes to a new file (replacing one); aborts when it cannot.
void WriteBytes(const std::string& path, const uint8_t* data, size_t size);
void MakeDir(const std::string& path);
// Ends the process with a message on stderr: a finding of the harness itself.
[[noreturn]] void Fail(const std::string& what);

}  // namespace histconv::fuzz
