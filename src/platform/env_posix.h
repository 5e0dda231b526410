#pragma once

#include "platform/env.h"

namespace histconv {

// The Linux implementation of the platform seam.
// - Console text goes to stdout unchanged (UTF-8).
// - Trace lines are appended to the file named by HISTCONV_TRACE (nothing when unset);
//   error entries start with "ERROR ".
// - A notice is the text on stderr; it waits for Enter only when stdin is a terminal.
// - WriteErrorLine writes to stderr and never waits.
class PosixEnv : public Env {
 public:
  PosixEnv();
  void WriteLine(std::string_view text) override;
  void Write(std::string_view text) override;
  void WaitKey() override;
  bool ConsoleIsTerminal() override;
  bool ErrorOutputIsTerminal() override;
  void ShowNotice(std::string_view text) override;
  void WriteErrorLine(std::string_view text) override;
  void SleepMs(int milliseconds) override;
  void Trace(std::string_view text, bool error) override;

  bool FileExists(const std::string& path) override;
  bool DirExists(const std::string& path) override;
  RemoveResult RemoveFile(const std::string& path) override;

  // The file operations (files_posix.cc): stdio and std::filesystem on the UTF-8 paths.
  StdioFile OpenFileForRead(const std::string& path) override;
  StdioFile CreateNewFile(const std::string& path) override;
  StdioFile CreateOrTruncateFile(const std::string& path) override;
  StdioFile OpenFileForAppend(const std::string& path) override;
  bool SeekFile(std::FILE* file, uint64_t offset) override;
  // sync_file_range(2), where the system has it.
  void StartWritingOut(std::FILE* file, uint64_t offset, uint64_t length) override;
  // fallocate(2) punching a hole that keeps the length.
  bool ReleaseFileSpace(const std::string& path, uint64_t offset, uint64_t length) override;
  void MoveFileReplacing(const std::string& from, const std::string& to) override;
  bool MoveFileNoReplace(const std::string& from, const std::string& to) override;
  uint64_t FileLength(const std::string& path) override;
  std::optional<int64_t> FileModifiedTime(const std::string& path) override;
  std::string FullPath(const std::string& path) override;
  std::string LinkTarget(const std::string& path) override;
  bool IsSameFile(const std::string& a, const std::string& b) override;
  std::string LongPathForm(const std::string& path) override;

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
  // fork and execve; the child leads a process group of its own, and is sent SIGKILL should
  // the thread that started it end first (Linux). child_process_posix.cc.
  std::unique_ptr<ChildProcess> StartProcess(const ProcessStart& start) override;
  unsigned ProcessorCount() override;        // sched_getaffinity(2)
  std::string ExecutablePath() override;     // /proc/self/exe
  std::optional<std::string> EnvironmentVariable(const std::string& name) override;

  // xdg-open (or $BROWSER), detached, its output discarded.
  bool OpenBrowser(const std::string& url) override;
  // getrandom(2).
  std::string RandomBytes(std::size_t count) override;
  // SIGINT, SIGTERM and SIGHUP are blocked in the calling thread (and so in the threads it
  // starts later) and awaited by a thread of their own.
  void OnInterrupt(std::function<void()> onInterrupt) override;
  // Raises the awaited signal again with its default action, unblocked.
  [[noreturn]] void EndAsInterrupted() override;
};

}  // namespace histconv
