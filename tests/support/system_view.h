// What the system tells when it is asked directly, not through the seam: the independent
// measures that the contract test (env_test.cc) holds the native environment to, and the
// console redirection it watches the environment through. One implementation per platform
// (system_view_posix.cc, system_view_windows.cc).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace histconv::testing {

// The console's line end: "\n", or "\r\n" on Windows.
extern const char* const kConsoleLineEnd;

// Bytes that a user without privileges may still write on the file system that holds the
// folder: statvfs's f_bavail blocks of f_frsize bytes (what df shows as available), or the
// bytes that GetDiskFreeSpaceExW says are available to the caller. Absent when the system
// cannot tell.
std::optional<uint64_t> SystemFreeSpace(const std::string& folder);

// The disk space that a file takes (not its length): st_blocks of 512 bytes, or what
// GetCompressedFileSizeW tells for a sparse file. Absent when the system cannot tell.
std::optional<uint64_t> SystemAllocatedBytes(const std::string& path);

// Sets a variable of this process's environment, or removes it (nullopt); the value it had.
std::optional<std::string> SetProcessVariable(const std::string& name,
                                              const std::optional<std::string>& value);

// While it exists, the standard output and error output go to files of the folder and the
// standard input comes from an empty file (no terminal, no console).
class RedirectedConsole {
 public:
  explicit RedirectedConsole(const std::string& folder);
  ~RedirectedConsole();
  RedirectedConsole(const RedirectedConsole&) = delete;
  RedirectedConsole& operator=(const RedirectedConsole&) = delete;

  // The bytes written so far.
  std::string Output() const;
  std::string ErrorOutput() const;

 private:
  std::string out_path_;
  std::string err_path_;
  std::string in_path_;
  // The handles or descriptors that the redirection replaced, restored at the end.
  intptr_t saved_[3] = {-1, -1, -1};
};

}  // namespace histconv::testing
