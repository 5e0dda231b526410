// A recording environment for tests: the real file system, but console, notices, pauses
// and trace are captured, and files can be made to look busy. A test that fakes another
// operation overrides it in a class of its own; everything else reaches the real machine.
#pragma once

#include <cerrno>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/forwarding_env.h"
#include "platform/wine.h"
#include "text/path_style.h"

namespace histconv::testing {

class TestEnv : public ForwardingEnv {
 public:
  TestEnv() : ForwardingEnv(Env::Default()) {}
  void WriteLine(std::string_view text) override { console.push_back(std::string(text) + "\n"); }
  void Write(std::string_view text) override { console.emplace_back(text); }
  void WaitKey() override { ++key_waits; }
  bool ConsoleIsTerminal() override { return terminal; }
  bool ErrorOutputIsTerminal() override { return terminal; }
  void ShowNotice(std::string_view text) override { boxes.emplace_back(text); }
  void WriteErrorLine(std::string_view text) override { error_lines.emplace_back(text); }
  void SleepMs(int milliseconds) override { sleeps.push_back(milliseconds); }
  void Trace(std::string_view text, bool error) override {
    traces.push_back((error ? "ERROR " : "") + std::string(text));
  }
  bool RemoveFile(const std::string& path) override {
    if (busy.count(path)) {
      // A file held open by someone else: busy until its release attempt comes.
      if (++busy_attempts[path] < release_after[path] || release_after[path] == 0) {
        throw FileError("не удается удалить файл " + path, "файл занят другим процессом", EBUSY,
                        FileError::Kind::kBusy);
      }
    }
    if (denied.count(path)) throw FileError::FromErrno("не удается удалить файл " + path, EACCES);
    return ForwardingEnv::RemoveFile(path);
  }

  void OpenBrowser(const std::string& url) override { opened_urls.push_back(url); }

  unsigned ProcessorCount() override {
    return processor_count ? *processor_count : ForwardingEnv::ProcessorCount();
  }
  // Starts the child for real, and keeps what it was started with.
  std::unique_ptr<ChildProcess> StartProcess(const ProcessStart& start) override {
    {
      std::lock_guard<std::mutex> lock(started_mutex);
      started.push_back(start);
    }
    return ForwardingEnv::StartProcess(start);
  }

  std::optional<uint64_t> FreeSpace(const std::string& path) override {
    if (free_space) return *free_space;
    return ForwardingEnv::FreeSpace(path);
  }

  // Everything written to the console, joined.
  std::string ConsoleText() const {
    std::string all;
    for (const auto& s : console) all += s;
    return all;
  }

  bool terminal = false;
  int key_waits = 0;
  std::vector<std::string> console;
  std::vector<std::string> boxes;
  std::vector<std::string> error_lines;  // lines written to the error output
  std::vector<int> sleeps;
  std::vector<std::string> traces;
  std::set<std::string> busy;            // paths whose removal reports "busy"
  std::map<std::string, int> release_after;  // attempt number at which a busy path frees (0: never)
  std::map<std::string, int> busy_attempts;
  std::set<std::string> denied;
  std::vector<std::string> opened_urls;   // addresses given to OpenBrowser
  std::optional<std::optional<uint64_t>> free_space;   // what FreeSpace answers, when set
  std::optional<unsigned> processor_count;            // what ProcessorCount answers, when set
  std::vector<ProcessStart> started;                  // every child started, in order
  std::mutex started_mutex;
};

// The FileError that a call throws; absent when it throws none.
template <typename Call>
std::optional<FileError> FileFailureOf(Call&& call) {
  try {
    call();
  } catch (const FileError& e) {
    return e;
  }
  return std::nullopt;
}

// Whether the tests run under Wine, which does not show every Windows behaviour (real
// consoles, access lists, links): tests of those carry "NotUnderWine" in their names and
// are skipped there.
inline bool UnderWine() { return RunsUnderWine(); }

// The id of a process other than this one that runs as long as the tests do: init on POSIX,
// on Windows the first other process that can be opened.
int64_t OtherRunningProcessId();

// A fresh private temporary folder for one test (no separator at its end), removed with
// everything in it afterwards.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  // A path in the folder, joined with the platform's separator.
  std::string File(const std::string& name) const { return path_ + kPathSeparator + name; }

 private:
  std::string path_;
};

}  // namespace histconv::testing
