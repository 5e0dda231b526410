// The platform seam: everything the system asks of the operating system, in four facets.
// SystemEnv (platform/system_env.h) is the real implementation, one declaration for both
// systems; Env::Default() hands it out. Tests use a recording implementation
// (tests/support/test_env.h) so that logic runs without a terminal or timers, and can stand
// in for any file operation; ForwardingEnv is the base of environments that change a few
// calls and pass on the rest.
//
// How each facet fails:
// - Console and trace: never. What cannot be written (a closed pipe, a trace file that cannot
//   be opened) is dropped; the run goes on.
// - Files and folders: an operation does what it says or throws FileError
//   (platform/file_error.h), which names what failed, the system's reason in Russian, and
//   the kind of refusal a caller may act on (the name is taken, the file is missing or
//   busy). A question (does it exist, how much room is left) answers, with false or absent
//   when it cannot be told; it never throws. Two requests are wishes the system may decline
//   without failing: StartWritingOut and ReleaseFileSpace.
// - Processes and the browser: a process or a browser that cannot be started throws Error;
//   questions about processes answer.
// - System: RandomBytes and ExecutablePath throw Error when the system cannot give them; the
//   rest answers.
// No call leaves its reason in errno: what a caller needs to know comes back or is thrown.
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
#include "platform/file_error.h"
#include "platform/stdio_file.h"

namespace histconv {

class Env {
 public:
  virtual ~Env() = default;

  // ---- Console and trace ----------------------------------------------------------------
  // UTF-8 text, one write per call; the line end is the platform's ("\n", or "\r\n" on
  // Windows), a "\n" inside a text is written as it is.
  virtual void WriteLine(std::string_view text) = 0;       // text and the line end
  virtual void Write(std::string_view text) = 0;           // text alone
  virtual void WriteErrorLine(std::string_view text) = 0;  // text and line end, error output
  // A modal notice: the text on the error output, and (on Windows, with a person at the
  // console) a message box; it waits for Enter only when stdin is a terminal.
  virtual void ShowNotice(std::string_view text) = 0;
  virtual void WaitKey() = 0;               // returns at once when stdin is no terminal
  virtual bool ConsoleIsTerminal() = 0;     // whether stdout is a terminal (pauses)
  // Whether the error output is a terminal (a Windows console) too; with stdout, what
  // decides whether a progress line is shown. Environments that are no real console say no.
  virtual bool ErrorOutputIsTerminal() { return false; }
  // A line appended to the file named by HISTCONV_TRACE (nothing when unset); error entries
  // start with "ERROR ". On Windows every line also goes to OutputDebugStringW.
  virtual void Trace(std::string_view text, bool error) = 0;

  // ---- Files ----------------------------------------------------------------------------
  // Paths are UTF-8; "/" and "\\" both separate. Every file that the system reads or writes
  // is opened here, so that paths reach the operating system in its own form (wide
  // characters and long-path forms on Windows) and the creation and replacement rules are
  // the same on every platform. The opened files are binary and never inherited by a child.
  //
  // Opens an existing file for reading; other readers and writers may hold it too.
  // "не удается открыть <path>" when it cannot.
  virtual StdioFile OpenFileForRead(const std::string& path) = 0;
  // Creates a new file for writing; when one of that name exists it is left alone and the
  // failure is NameTaken(). "не удается создать <path>".
  virtual StdioFile CreateNewFile(const std::string& path) = 0;
  // Creates a file for writing, or empties the one of that name. "не удается создать <path>".
  virtual StdioFile CreateOrTruncateFile(const std::string& path) = 0;
  // Opens a file for appending, made when missing: every write goes to its end, what it held
  // stays. "не удается открыть <path>".
  virtual StdioFile OpenFileForAppend(const std::string& path) = 0;
  // Moves the read and write position of an open file to a byte offset from its start (the
  // full 64-bit range on every platform). "не удается перейти к байту <offset>".
  virtual void SeekFile(std::FILE* file, uint64_t offset) = 0;
  // A wish: asks the system to start writing the given bytes of a file being written out to
  // its disk, without waiting for them. A long output written this way as it grows does not
  // have all its blocks allocated at once when it later replaces a file by rename (ext4 does
  // that on a rename over an existing file). Nothing to do where the system has no such
  // request.
  virtual void StartWritingOut(std::FILE* file, uint64_t offset, uint64_t length) = 0;
  // A wish: gives the disk space of a byte range of a file back to the file system while the
  // file keeps its length, so that the range then reads as zeros. False, with the file left
  // as it was, when the file system (or the system) declines, or the file cannot be opened
  // for writing.
  virtual bool ReleaseFileSpace(const std::string& path, uint64_t offset, uint64_t length) = 0;
  // Moves a file to another path in the same folder tree, replacing a file there, in one
  // step: the path names the old file or the new one, never neither. A file there that this
  // user may not write (read-only) is not replaced. On Windows a file there that another
  // program holds open is replaced when that program shares its deletion (it goes on reading
  // the old content; before Windows 10 1607, and on file systems without POSIX renames, not
  // even then); otherwise the move fails after a short wait, saying so. On failure the file
  // at `to` is as it was.
  virtual void MoveFileReplacing(const std::string& from, const std::string& to) = 0;
  // Moves a file to another name in the same folder, never replacing anything of that name,
  // not even one made an instant before: the check and the move are one step of the file
  // system. A taken name is NameTaken(); the file then stays where it was.
  virtual void MoveFileNoReplace(const std::string& from, const std::string& to) = 0;
  // Removes a file (never a folder). True when it was removed, false when there was none;
  // a file that someone else holds is Busy() (platform/file_removal.h retries, and removes
  // quietly where a failure changes nothing).
  virtual bool RemoveFile(const std::string& path) = 0;
  // The length of a file in bytes.
  virtual uint64_t FileLength(const std::string& path) = 0;

  // Questions about files; they never throw.
  virtual bool FileExists(const std::string& path) = 0;       // a regular file
  // When a file was last written: nanoseconds since 1970-01-01 00:00:00 UTC (the system's
  // own precision); absent when it cannot be told.
  virtual std::optional<int64_t> FileModifiedTime(const std::string& path) = 0;
  // Whether both paths name one existing file.
  virtual bool IsSameFile(const std::string& a, const std::string& b) = 0;
  // The path made absolute from the current folder, its "." and ".." steps resolved and, on
  // POSIX, its links followed as far as it exists. The platform's separators.
  virtual std::string FullPath(const std::string& path) = 0;
  // The file that a path names after following symbolic links; the path itself when it is
  // no link (or the link cannot be followed).
  virtual std::string LinkTarget(const std::string& path) = 0;
  // The path in the form that libraries taking UTF-8 file names (SQLite) pass to the
  // operating system: on Windows a long path gets the "\\?\" form; elsewhere unchanged.
  virtual std::string LongPathForm(const std::string& path) = 0;

  // ---- Folders --------------------------------------------------------------------------
  // Creates the folder and missing parents; an existing folder is no error.
  virtual void MakeDirs(const std::string& path) = 0;
  // Removes a folder tree; a missing folder is no error. When a file in it stays held by
  // someone else, the rest goes and the failure is Busy().
  virtual void RemoveTree(const std::string& path) = 0;
  // Names (not paths) of the regular files directly in a folder.
  virtual std::vector<std::string> ListFiles(const std::string& path) = 0;
  // Names of the folders directly in a folder, links to folders left out.
  virtual std::vector<std::string> ListFolders(const std::string& path) = 0;
  // Creates a new private (owner-only) folder parent/prefixXXXXXX; returns its path
  // ending with a separator.
  virtual std::string MakeUniqueDir(const std::string& parent, const std::string& prefix) = 0;

  // Questions about folders; they never throw.
  virtual bool DirExists(const std::string& path) = 0;
  // Whether the path names a folder (not a link) that this user owns and that nobody else
  // may enter: permission bits on POSIX, the owner and the access list on Windows.
  virtual bool IsPrivateFolder(const std::string& path) = 0;
  // The user's temporary folder, ending with a separator; absent when it cannot be told.
  virtual std::optional<std::string> TempDir() = 0;
  // Bytes that this user may still write on the file system that holds the path (a file
  // or a folder); absent when it cannot be told.
  virtual std::optional<uint64_t> FreeSpace(const std::string& path) = 0;

  // ---- Processes and the browser --------------------------------------------------------
  // Process id of this run and whether a process with a given id still runs. Ids are
  // pid_t on POSIX and 32-bit unsigned on Windows; int64_t holds both, and a number beyond
  // the platform's range names no process.
  virtual int64_t ProcessId() = 0;
  virtual bool ProcessAlive(int64_t pid) = 0;
  // Starts a program as a child process (platform/child_process.h). Throws Error when it
  // cannot be started (no such program, its output file cannot be made).
  virtual std::unique_ptr<ChildProcess> StartProcess(const ProcessStart& start) = 0;
  // Opens a web address (http or https only) in the user's default browser without waiting
  // for it. Throws Error when no browser could be started.
  virtual void OpenBrowser(const std::string& url) = 0;

  // ---- System ---------------------------------------------------------------------------
  virtual void SleepMs(int milliseconds) = 0;
  // The number of processors this process may run on (its affinity), at least 1.
  virtual unsigned ProcessorCount() = 0;
  // The path of the running program's executable file. Throws Error.
  virtual std::string ExecutablePath() = 0;
  // A variable of this process's environment (UTF-8); absent when it is not set.
  virtual std::optional<std::string> EnvironmentVariable(const std::string& name) = 0;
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
