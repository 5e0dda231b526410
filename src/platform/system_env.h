// The real platform seam, declared once for both systems. Each facet is defined in a twin
// pair of files, the build compiling the one of its system:
//   console and trace       console_posix.cc      console_windows.cc
//   files                   files_posix.cc        files_windows.cc
//   folders                 folders_posix.cc      folders_windows.cc
//   processes, browser      processes_posix.cc    processes_windows.cc
//                           (children: child_process_posix.cc, child_process_windows.cc)
//   system                  system_posix.cc       system_windows.cc
//
// On POSIX, paths and texts go to the system as their UTF-8 bytes. On Windows, paths are
// UTF-8 inside the system and reach Windows through the wide calls, long ones in the "\\?\"
// form; console text goes through WriteConsoleW on a console and as UTF-8 bytes when
// redirected, lines ending with CR LF; a notice shows a message box only when stdin and
// stdout are both consoles (a person at the window), so that a scheduled or scripted run
// never waits for a box that nobody sees; folders made private get an access list that lets
// only their owner in.
#pragma once

#include "platform/env.h"

namespace histconv {

class SystemEnv final : public Env {
 public:
  SystemEnv();   // POSIX: a closed pipe on the console (SIGPIPE) no longer ends the run

  // Console and trace.
  void WriteLine(std::string_view text) override;
  void Write(std::string_view text) override;
  void WriteErrorLine(std::string_view text) override;
  void ShowNotice(std::string_view text) override;
  void WaitKey() override;
  bool ConsoleIsTerminal() override;
  bool ErrorOutputIsTerminal() override;
  void Trace(std::string_view text, bool error) override;

  // Files: stdio on the UTF-8 paths (POSIX); the wide calls of the C runtime and of Windows.
  StdioFile OpenFileForRead(const std::string& path) override;
  StdioFile CreateNewFile(const std::string& path) override;
  StdioFile CreateOrTruncateFile(const std::string& path) override;
  StdioFile OpenFileForAppend(const std::string& path) override;
  void SeekFile(std::FILE* file, uint64_t offset) override;
  // sync_file_range(2) where the system has it; nothing on Windows.
  void StartWritingOut(std::FILE* file, uint64_t offset, uint64_t length) override;
  // fallocate(2) punching a hole that keeps the length; on Windows the file made sparse,
  // then the range zeroed (FSCTL_SET_SPARSE, FSCTL_SET_ZERO_DATA).
  bool ReleaseFileSpace(const std::string& path, uint64_t offset, uint64_t length) override;
  void MoveFileReplacing(const std::string& from, const std::string& to) override;
  void MoveFileNoReplace(const std::string& from, const std::string& to) override;
  bool RemoveFile(const std::string& path) override;
  uint64_t FileLength(const std::string& path) override;
  bool FileExists(const std::string& path) override;
  std::optional<int64_t> FileModifiedTime(const std::string& path) override;
  bool IsSameFile(const std::string& a, const std::string& b) override;
  std::string FullPath(const std::string& path) override;
  std::string LinkTarget(const std::string& path) override;
  std::string LongPathForm(const std::string& path) override;

  // Folders.
  void MakeDirs(const std::string& path) override;
  void RemoveTree(const std::string& path) override;
  std::vector<std::string> ListFiles(const std::string& path) override;
  std::vector<std::string> ListFolders(const std::string& path) override;
  std::string MakeUniqueDir(const std::string& parent, const std::string& prefix) override;
  bool DirExists(const std::string& path) override;
  bool IsPrivateFolder(const std::string& path) override;
  std::optional<std::string> TempDir() override;
  std::optional<uint64_t> FreeSpace(const std::string& path) override;

  // Processes and the browser.
  int64_t ProcessId() override;
  bool ProcessAlive(int64_t pid) override;
  // POSIX: fork and execve; the child leads a process group of its own, and is sent SIGKILL
  // should the thread that started it end first (Linux). Windows: CreateProcessW with a
  // quoted command line, in a process group and a job object of its own (ended when this
  // process ends).
  std::unique_ptr<ChildProcess> StartProcess(const ProcessStart& start) override;
  // POSIX: xdg-open (or $BROWSER), detached, its output discarded. Windows: ShellExecuteExW
  // "open" (links with shell32).
  void OpenBrowser(const std::string& url) override;

  // System.
  void SleepMs(int milliseconds) override;
  unsigned ProcessorCount() override;   // sched_getaffinity(2); the affinity mask
  std::string ExecutablePath() override;   // /proc/self/exe; GetModuleFileNameW
  std::optional<std::string> EnvironmentVariable(const std::string& name) override;
  // getrandom(2); BCryptGenRandom with the system's preferred generator (links with bcrypt).
  std::string RandomBytes(std::size_t count) override;
  // POSIX: SIGINT, SIGTERM and SIGHUP are blocked in the calling thread (and so in the
  // threads it starts later) and awaited by a thread of their own. Windows:
  // SetConsoleCtrlHandler (Ctrl+C, Ctrl+Break and closing the console window).
  void OnInterrupt(std::function<void()> onInterrupt) override;
  // POSIX: raises the awaited signal again with its default action, unblocked. Windows:
  // ExitProcess(STATUS_CONTROL_C_EXIT), as the system's own handler ends a process.
  [[noreturn]] void EndAsInterrupted() override;
};

}  // namespace histconv
