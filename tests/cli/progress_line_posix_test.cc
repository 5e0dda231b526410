// The progress line on a real console: under a pseudo-terminal it is drawn and erased
// before the next line; with the output redirected the bytes are those of the lines alone.
#include <gtest/gtest.h>

#include <errno.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "cli/progress_line.h"
#include "platform/env.h"

namespace histconv::testing {
namespace {

// In a child process: a stage under way for 300 ms with the delay set to nothing, then a
// console line, through the console of a real run.
[[noreturn]] void ChildRun() {
  int status = 0;
  {
    ProgressConsole::Options options;
    options.timing = {0, 20};
    ProgressConsole console(Env::Default(), options);
    ProgressMeter::Show(ProgressStage::kExport);
    ProgressMeter& meter = ProgressMeter::Of(ProgressStage::kExport);
    meter.Begin(1000);
    meter.Set(500);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    console.WriteLine("Готово.");
    status = console.Shows() ? 10 : 20;
  }
  _exit(status);
}

std::string ReadAll(int fd) {
  std::string all;
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0) {
      all.append(buffer, static_cast<size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      return all;   // end of a pipe, or EIO once the terminal's other side is closed
    }
  }
}

int Status(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(ProgressLinePosixTest, DrawnUnderAPseudoTerminalAndErasedBeforeTheNextLine) {
  int master = -1;
  // What the test program has buffered would otherwise be written a second time, by the
  // child, into the terminal under test.
  std::fflush(nullptr);
  const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  ASSERT_GE(pid, 0);
  if (pid == 0) ChildRun();
  const std::string out = ReadAll(master);
  close(master);
  EXPECT_EQ(Status(pid), 10);
  // Drawn first, at the start of the line.
  const std::string text = "Создание Ormelia.Xml: 50 %";
  EXPECT_EQ(out.rfind("\r" + text, 0), 0u) << out;
  // Then blanked whole and left at its start, then the console line (with the line end the
  // terminal sends).
  const std::string line = "\rГотово.\r\n";
  ASSERT_GT(out.size(), line.size());
  EXPECT_EQ(out.substr(out.size() - line.size()), line) << out;
  const std::string before = out.substr(0, out.size() - line.size());
  const size_t erase = before.rfind('\r');
  ASSERT_NE(erase, std::string::npos);
  const std::string blank = before.substr(erase + 1);
  EXPECT_GE(blank.size(), 26u) << out;   // at least the 26 characters of text
  EXPECT_EQ(blank.find_first_not_of(' '), std::string::npos) << out;
}

TEST(ProgressLinePosixTest, RedirectedOutputHoldsTheLinesAlone) {
  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  std::fflush(nullptr);   // as above: nothing buffered may reach the child's output
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    close(pipeFds[0]);
    dup2(pipeFds[1], STDOUT_FILENO);
    dup2(pipeFds[1], STDERR_FILENO);
    close(pipeFds[1]);
    ChildRun();
  }
  close(pipeFds[1]);
  const std::string out = ReadAll(pipeFds[0]);
  close(pipeFds[0]);
  EXPECT_EQ(Status(pid), 20);
  EXPECT_EQ(out, "Готово.\n");
}

}  // namespace
}  // namespace histconv::testing
