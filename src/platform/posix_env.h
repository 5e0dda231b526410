#pragma once

#ifndef _WIN32

#include "platform/env.h"

namespace histconv {

// The Linux implementation of the platform seam.
// - Console text goes to stdout unchanged (UTF-8).
// - Trace lines are appended to the file named by HISTCONV_TRACE (nothing when unset);
//   error entries start with "ERROR ".
// - A message box is the text on stderr; it waits for Enter only when stdin is a terminal.
// - WriteErrorLine writes to stderr and never waits.
class PosixEnv : public Env {
 public:
  PosixEnv();
  void WriteLine(std::string_view text) override;
  void Write(std::string_view text) override;
  void WaitKey() override;
  bool ConsoleIsTerminal() override;
  void MessageBox(std::string_view text) override;
  void WriteErrorLine(std::string_view text) override;
  void SleepMs(int milliseconds) override;
  void Trace(std::string_view text, bool error) override;

  bool FileExists(const std::string& path) override;
  bool DirExists(const std::string& path) override;
  RemoveResult RemoveFile(const std::string& path) override;
  void MakeDirs(const std::string& path) override;
  bool RemoveTree(const std::string& path) override;
  std::vector<std::string> ListFiles(const std::string& path) override;
  std::vector<std::string> ListFolders(const std::string& path) override;
  bool IsPrivateFolder(const std::string& path) override;
  std::optional<std::string> TempDir() override;
  std::string MakeUniqueDir(const std::string& parent, const std::string& prefix) override;
  std::optional<uint64_t> FreeSpace(const std::string& path) override;
  int64_t ProcessId() override;
  bool ProcessAlive(int64_t pid) override;

  // xdg-open (or $BROWSER), detached, its output discarded.
  bool OpenBrowser(const std::string& url) override;
  // getrandom(2).
  std::string RandomBytes(std::size_t count) override;
  // SIGINT, SIGTERM and SIGHUP are blocked in the calling thread (and so in the threads it
  // starts later) and awaited by a thread of their own.
  void OnInterrupt(std::function<void()> onInterrupt) override;
};

}  // namespace histconv

#endif  // !_WIN32
