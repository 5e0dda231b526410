/*
 * Asks the system directly through POSIX calls, and switches descriptors 0, 1 and 2 to files while
 * a RedirectedConsole lives. The constructor keeps duplicates of the old descriptors in saved_,
 * and the destructor puts them back. The switch is process-wide, so nested objects must end in
 * reverse order.
 */
#include "support/system_view.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace histconv::testing {

namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Points the descriptor at the file; returns a copy of the descriptor it replaced.
intptr_t Redirect(int fd, const std::string& path, int flags) {
  // The duplicate keeps the old target open once dup2 has replaced fd.
  const int saved = ::dup(fd);
  const int file = ::open(path.c_str(), flags, 0600);
  if (saved < 0 || file < 0 || ::dup2(file, fd) < 0) {
    throw std::runtime_error("cannot redirect descriptor " + std::to_string(fd) + " to " + path);
  }
  ::close(file);
  return saved;
}

}  // namespace

const char* const kConsoleLineEnd = "\n";

std::optional<uint64_t> SystemFreeSpace(const std::string& folder) {
  struct statvfs st;
  if (::statvfs(folder.c_str(), &st) != 0) return std::nullopt;
  // The cast comes first so that the product is computed in 64 bits: 1000 blocks of 4096 bytes
  // give 4096000.
  return static_cast<uint64_t>(st.f_bavail) * st.f_frsize;
}

std::optional<uint64_t> SystemAllocatedBytes(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  // A file of one byte that occupies 8 blocks gives 4096.
  return static_cast<uint64_t>(st.st_blocks) * 512;
}

std::optional<std::string> SetProcessVariable(const std::string& name,
                                              const std::optional<std::string>& value) {
  const char* old = std::getenv(name.c_str());
  std::optional<std::string> previous;
  // Copied before the change, because setenv or unsetenv may invalidate the pointer from getenv. A
  // variable set to nothing gives an empty string, not nullopt.
  if (old != nullptr) previous = old;
  if (value) {
    ::setenv(name.c_str(), value->c_str(), 1);
  } else {
    ::unsetenv(name.c_str());
  }
  return previous;
}

RedirectedConsole::RedirectedConsole(const std::string& folder)
    : out_path_(folder + "/stdout"), err_path_(folder + "/stderr"), in_path_(folder + "/stdin") {
  // Creates the empty input file, which Redirect opens below without O_CREAT.
  std::ofstream(in_path_, std::ios::binary).flush();
  // Text buffered before the switch must still reach the old output.
  std::fflush(stdout);
  std::fflush(stderr);
  saved_[0] = Redirect(STDIN_FILENO, in_path_, O_RDONLY);
  saved_[1] = Redirect(STDOUT_FILENO, out_path_, O_WRONLY | O_CREAT | O_TRUNC);
  saved_[2] = Redirect(STDERR_FILENO, err_path_, O_WRONLY | O_CREAT | O_TRUNC);
}

RedirectedConsole::~RedirectedConsole() {
  // Text still buffered belongs in the files, so it is flushed before the descriptors go back.
  std::fflush(stdout);
  std::fflush(stderr);
  // The index in saved_ is also the descriptor number.
  for (int fd = 0; fd < 3; ++fd) {
    ::dup2(static_cast<int>(saved_[fd]), fd);
    ::close(static_cast<int>(saved_[fd]));
  }
}

// Reads the file as it stands; text still in the stdio buffer is not in it yet.
std::string RedirectedConsole::Output() const { return ReadAll(out_path_); }
std::string RedirectedConsole::ErrorOutput() const { return ReadAll(err_path_); }

}  // namespace histconv::testing
