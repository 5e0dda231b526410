// The platform seam: everything the system asks of the operating system.
// PosixEnv and WindowsEnv are the real implementations (the build compiles the one of its
// system; Env::Default() hands it out); tests use a recording implementation
// (tests/support/test_env.h) so that logic runs without a terminal or timers, and can
// stand in for any file operation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/child_process.h"
#include "platform/stdio_file.h"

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
  // Whether the error output is a terminal (a Windows console) too; with stdout, what
  // decides whether a progress line is shown. Environments that are no real console say no.
  virtual bool ErrorOutputIsTerminal() { return false; }
  virtual void ShowNotice(std::string_view text) = 0;  // modal notice; see PosixEnv
  virtual void WriteErrorLine(std::string_view text) = 0;  // text and line end, error output
  virtual void SleepMs(int milliseconds) = 0;
  virtual void Trace(std::string_view text, bool error) = 0;

  // File system. Paths are UTF-8; "/" and "\\" both separate.
  virtual bool FileExists(const std::string& path) = 0;       // a regular file
  virtual bool DirExists(const std::string& path) = 0;
  // Removes a file (never a folder: that is kDenied). The one way a file is removed;
  // platform/file_removal.h retries it while the file is busy.
  virtual RemoveResult RemoveFile(const std::string& path) = 0;

  // Files. Every file that the system reads or writes is opened here, so that paths reach
  // the operating system in its own form (wide characters and long-path forms on Windows)
  // and the creation and replacement rules are the same on every platform.
  // Opens an existing file for reading (binary); other readers and writers may hold it too.
  // Null with errno set when it cannot be opened.
  virtual StdioFile OpenFileForRead(const std::string& path) = 0;
  // Creates a new file for writing (binary); fails with errno EEXIST, and leaves the file
  // alone, when one of that name exists.
  virtual StdioFile CreateNewFile(const std::string& path) = 0;
  // Creates a file for writing (binary), or empties the one of that name. Null with errno
  // set when it cannot.
  virtual StdioFile CreateOrTruncateFile(const std::string& path) = 0;
  // Opens a file for appending (binary), made when missing: every write goes to its end,
  // what it held stays. Null with errno set when it cannot.
  virtual StdioFile OpenFileForAppend(const std::string& path) = 0;
  // Moves the read and write position of an open file to a byte offset from its start (the
  // full 64-bit range on every platform). False when it cannot.
  virtual bool SeekFile(std::FILE* file, uint64_t offset) = 0;
  // Asks the system to start writing the given bytes of a file being written out to its
  // disk, without waiting for them. A long output written this way as it grows does not
  // have all its blocks allocated at once when it later replaces a file by rename (ext4
  // does that on a rename over an existing file). Nothing to do where the system has no
  // such request.
  virtual void StartWritingOut(std::FILE* file, uint64_t offset, uint64_t length) = 0;
  // Gives the disk space of a byte range of a file back to the file system while the file
  // keeps its length: the range then reads as zeros. False, with the file left as it was,
  // when the file system (or the system) does not do that, or the file cannot be opened
  // for writing.
  virtual bool ReleaseFileSpace(const std::string& path, uint64_t offset, uint64_t length) = 0;
  // Moves a file to another path in the same folder tree, replacing a file there, in one
  // step: the path names the old file or the new one, never neither. A file there that this
  // user may not write (read-only) is not replaced. On Windows a file there that another
  // program holds open is replaced when that program shares its deletion (it goes on reading
  // the old content; before Windows 10 1607, and on file systems without POSIX renames, not
  // even then); otherwise the move fails after a short wait, saying so. Throws Error; the
  // file at `to` is then as it was.
  virtual void MoveFileReplacing(const std::string& from, const std::string& to) = 0;
  // Moves a file to another name in the same folder, never replacing anything of that name,
  // not even one made an instant before: the check and the move are one step of the file
  // system. False with errno set when it is not moved (EEXIST when the name is taken); the
  // file then stays where it was.
  virtual bool MoveFileNoReplace(const std::string& from, const std::string& to) = 0;
  // The length of a file in bytes. Throws Error.
  virtual uint64_t FileLength(const std::string& path) = 0;
  // When a file was last written: nanoseconds since 1970-01-01 00:00:00 UTC (the system's
  // own precision); absent when it cannot be told.
  virtual std::optional<int64_t> FileModifiedTime(const std::string& path) = 0;
  // The path made absolute from the current folder, its "." and ".." steps resolved and, on
  // POSIX, its links followed as far as it exists. The platform's separators.
  virtual std::string FullPath(const std::string& path) = 0;
  // The file that a path names after following symbolic links; the path itself when it is
  // no link (or the link cannot be followed).
  virtual std::string LinkTarget(const std::string& path) = 0;
  // Whether both paths name one existing file.
  virtual bool IsSameFile(const std::string& a, const std::string& b) = 0;
  // The path in the form that libraries taking UTF-8 file names (SQLite) pass to the
  // operating system: on Windows a long path gets the "\\?\" form; elsewhere unchanged.
  virtual std::string LongPathForm(const std::string& path) = 0;

  // Folders.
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
  // Starts a program as a child process (platform/child_process.h). Throws Error when it
  // cannot be started (no such program, its output file cannot be made).
  virtual std::unique_ptr<ChildProcess> StartProcess(const ProcessStart& start) = 0;
  // The number of processors this process may run on (its affinity), at least 1.
  virtual unsigned ProcessorCount() = 0;
  // The path of the running program's executable file.
  virtual std::string ExecutablePath() = 0;
  // A variable of this process's environment (UTF-8); absent when it is not set.
  virtual std::optional<std::string> EnvironmentVariable(const std::string& name) = 0;

  // For the viewer.
  // Opens a web address in the user's default browser without waiting for it; false when
  // no browser could be started.
  virtual bool OpenBrowser(const std::string& url) = 0;
  // Bytes from the system's cryptographic random source. Throws Error.
  virtual std::string RandomBytes(std::size_t count) = 0;
  // Calls onInterrupt once, on a thread of its own, when the user asks the program to end
  // (Ctrl+C, a termination request). Call it before the program starts other threads.
  virtual void OnInterrupt(std::function<void()> onInterrupt) = 0;
  // Ends the process at once, as the interrupt that OnInterrupt reported would have ended it
  // without a handler: by the same signal on POSIX, with STATUS_CONTROL_C_EXIT on Windows.
  [[noreturn]] virtual void EndAsInterrupted() = 0;

  // The environment of the real machine.
  static Env& Default();
};

}  // namespace histconv
