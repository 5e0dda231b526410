// The platform seam: everything the system asks of the operating system.
// PosixEnv and WindowsEnv are the real implementations (NativeEnv names the one of this
// build, platform/native_env.h); tests use a recording implementation
// (tests/support/test_env.h) so that logic runs without a terminal or timers. The file
// primitives that need no object (opening, creating, replacing files) are in
// platform/files.h.
#pragma once

#include <cstddef>
#include <functional>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// <windows.h> names MessageBoxA or MessageBoxW "MessageBox"; the seam's operation keeps its name.
#ifdef MessageBox
#undef MessageBox
#endif

namespace histconv {

enum class RemoveResult {
  kRemoved,  // the file was removed
  kMissing,  // there was no such file
  kBusy,     // held by someone else (an input/output refusal); worth retrying
  kDenied,   // any other refusal, such as missing permission
};

class Env {
 public:
  virtual ~Env() = default;

  // Console: UTF-8 text, one write per call; the line end is the platform's ("\n", or
  // "\r\n" on Windows), a "\n" inside a text is written as it is.
  virtual void WriteLine(std::string_view text) = 0;   // text and the line end
  virtual void Write(std::string_view text) = 0;       // text alone
  virtual void WaitKey() = 0;               // returns at once when stdin is no terminal
  virtual bool ConsoleIsTerminal() = 0;     // whether stdout is a terminal (pauses)
  virtual void MessageBox(std::string_view text) = 0;  // modal notice; see PosixEnv
  virtual void WriteErrorLine(std::string_view text) = 0;  // text and line end, error output
  virtual void SleepMs(int milliseconds) = 0;
  virtual void Trace(std::string_view text, bool error) = 0;

  // File system. Paths are UTF-8; "/" and "\\" both separate.
  virtual bool FileExists(const std::string& path) = 0;       // a regular file
  virtual bool DirExists(const std::string& path) = 0;
  virtual RemoveResult RemoveFile(const std::string& path) = 0;
  // Creates the folder and missing parents; an existing folder is no error. Throws Error.
  virtual void MakeDirs(const std::string& path) = 0;
  // Removes a folder tree. Returns false when a file in it stays busy; throws Error on
  // other refusals. A missing folder is no error.
  virtual bool RemoveTree(const std::string& path) = 0;
  // Names (not paths) of the regular files directly in a folder. Throws Error.
  virtual std::vector<std::string> ListFiles(const std::string& path) = 0;
  // Names of the folders directly in a folder, links to folders left out. Throws Error.
  virtual std::vector<std::string> ListFolders(const std::string& path) = 0;
  // Whether the path names a folder (not a link) that this user owns and that nobody else
  // may enter: permission bits on POSIX, the owner and the access list on Windows.
  virtual bool IsPrivateFolder(const std::string& path) = 0;
  // The user's temporary folder, ending with a separator; absent when it cannot be told.
  virtual std::optional<std::string> TempDir() = 0;
  // Creates a new private (owner-only) folder parent/prefixXXXXXX; returns its path
  // ending with a separator. Throws Error.
  virtual std::string MakeUniqueDir(const std::string& parent, const std::string& prefix) = 0;
  // Bytes that this user may still write on the file system that holds the path (a file
  // or a folder); absent when it cannot be told.
  virtual std::optional<uint64_t> FreeSpace(const std::string& path) = 0;
  // Process id of this run and whether a process with a given id still runs. Ids are
  // pid_t on POSIX and 32-bit unsigned on Windows; int64_t holds both, and a number beyond
  // the platform's range names no process.
  virtual int64_t ProcessId() = 0;
  virtual bool ProcessAlive(int64_t pid) = 0;

  // For the viewer.
  // Opens a web address in the user's default browser without waiting for it; false when
  // no browser could be started.
  virtual bool OpenBrowser(const std::string& url) = 0;
  // Bytes from the system's cryptographic random source. Throws Error.
  virtual std::string RandomBytes(std::size_t count) = 0;
  // Calls onInterrupt once, on a thread of its own, when the user asks the program to end
  // (Ctrl+C, a termination request). Call it before the program starts other threads.
  virtual void OnInterrupt(std::function<void()> onInterrupt) = 0;

  // The environment of the real machine.
  static Env& Default();
};

}  // namespace histconv
