// Console and trace on POSIX: stdout and stderr take the UTF-8 bytes as they are.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/system_env.h"
#include "platform/trace_text.h"

namespace histconv {

namespace {

// A reader that went away is no reason to stop: the rest is dropped.
void WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
    ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    text.remove_prefix(static_cast<size_t>(n));
  }
}

void WriteLineTo(int fd, std::string_view text) {
  std::string line(text);
  line += '\n';
  WriteAll(fd, line);
}

void WaitForEnter() {
  if (!::isatty(STDIN_FILENO)) return;
  int c;
  while ((c = std::getchar()) != EOF && c != '\n') {
  }
}

}  // namespace

void SystemEnv::WriteLine(std::string_view text) { WriteLineTo(STDOUT_FILENO, text); }

void SystemEnv::Write(std::string_view text) { WriteAll(STDOUT_FILENO, text); }

void SystemEnv::WriteErrorLine(std::string_view text) { WriteLineTo(STDERR_FILENO, text); }

// The text on stderr; it waits for Enter only when stdin is a terminal.
void SystemEnv::ShowNotice(std::string_view text) {
  WriteLineTo(STDERR_FILENO, text);
  WaitForEnter();
}

void SystemEnv::WaitKey() { WaitForEnter(); }

bool SystemEnv::ConsoleIsTerminal() { return ::isatty(STDOUT_FILENO) == 1; }

bool SystemEnv::ErrorOutputIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

void SystemEnv::Trace(std::string_view text, bool error) {
  const char* path = std::getenv("HISTCONV_TRACE");
  if (path == nullptr || *path == '\0') return;
  std::string line = TraceEntryText(text, error);
  line += '\n';
  if (FILE* f = std::fopen(path, "ab")) {
    std::fwrite(line.data(), 1, line.size(), f);
    std::fclose(f);
  }
}

}  // namespace histconv
