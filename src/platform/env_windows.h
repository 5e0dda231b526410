#pragma once

#include "platform/env.h"

namespace histconv {

// The Windows implementation of the platform seam. Paths are UTF-8 inside the system and
// reach Windows through the wide calls, long ones in the "\\?\" form.
// - Console text: on a console, UTF-16 through WriteConsoleW, so that the Russian texts
//   show whatever the console's code page; redirected to a file or a pipe, UTF-8 bytes.
//   Lines end with CR LF.
// - Trace lines are appended to the file named by HISTCONV_TRACE (nothing when unset);
//   error entries start with "ERROR ". Every line also goes to OutputDebugStringW.
// - A notice: the text always goes to stderr; a message box (MessageBoxW) is shown only when
//   stdin and stdout are both consoles (a person at the window), so that a scheduled or
//   scripted run never waits for a box that nobody sees.
// - WaitKey waits for a key press only when stdin is a console.
// - Workspaces are made with an access list that lets only their owner in.
class WindowsEnv : public Env {
 public:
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

  // The file operations (files_windows.cc): the wide calls of the C runtime and of Windows.
  StdioFile OpenFileForRead(const std::string& path) override;
  StdioFile CreateNewFile(const std::string& path) override;
  StdioFile CreateOrTruncateFile(const std::string& path) override;
  StdioFile OpenFileForAppend(const std::string& path) override;
  bool SeekFile(std::FILE* file, uint64_t offset) override;
  void StartWritingOut(std::FILE* file, uint64_t offset, uint64_t length) override;
  // The file made sparse, then the range zeroed (FSCTL_SET_SPARSE, FSCTL_SET_ZERO_DATA).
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
  // CreateProcessW with a quoted command line, in a process group and a job object of its
  // own (ended when this process ends). child_process_windows.cc.
  std::unique_ptr<ChildProcess> StartProcess(const ProcessStart& start) override;
  unsigned ProcessorCount() override;        // the process's affinity mask
  std::string ExecutablePath() override;     // GetModuleFileNameW
  std::optional<std::string> EnvironmentVariable(const std::string& name) override;

  // ShellExecuteW "open" (links with shell32).
  bool OpenBrowser(const std::string& url) override;
  // BCryptGenRandom with the system's preferred generator (links with bcrypt).
  std::string RandomBytes(std::size_t count) override;
  // SetConsoleCtrlHandler: Ctrl+C, Ctrl+Break and closing the console window.
  void OnInterrupt(std::function<void()> onInterrupt) override;
  // ExitProcess(STATUS_CONTROL_C_EXIT), as the system's own handler ends a process.
  [[noreturn]] void EndAsInterrupted() override;
};

}  // namespace histconv
