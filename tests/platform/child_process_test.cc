// Child processes of the platform seam (platform/child_process.h) and the facts of the running
// program, held against the native environment with a small program of the tests
// (tests/support/child/test_child.cc) as the child.
#include "platform/child_process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/error.h"
#include "platform/command_line.h"
#include "platform/env.h"
#include "support/file_bytes.h"
#include "support/system_view.h"
#include "support/test_env.h"
#include "text/path_text.h"

namespace histconv {
namespace {

using testing::ReadFileBytes;
using testing::TempDir;

// The lines of a file, without their line ends ("\n" or "\r\n").
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

class ChildProcessTest : public ::testing::Test {
 protected:
  std::unique_ptr<ChildProcess> Start(std::vector<std::string> args,
                                      std::vector<std::pair<std::string, std::string>> vars = {}) {
    return env.StartProcess({HISTCONV_TEST_CHILD, std::move(args), output(), std::move(vars)});
  }
  std::string output() const { return dir.File("child output.txt"); }
  ProcessEnd Finish(ChildProcess& child) {
    const std::optional<ProcessEnd> end = child.Wait(30000);
    if (!end) ADD_FAILURE() << "the child did not end";
    return end.value_or(ProcessEnd{});
  }

  Env& env = Env::Default();
  TempDir dir;
};

// Every argument arrives as it was given, whatever it holds (no shell splits or expands it),
// and the output and the error output both land in the output file.
TEST_F(ChildProcessTest, ArgumentsArriveWholeAndBothOutputsAreKept) {
  const std::vector<std::string> args = {
      "plain", "two words", "", "quote\"inside", "ends with\\", "back\\\\\"slash",
      "кириллица с пробелом", "tab\there", "$HOME `id` %PATH% ; | &", "*.htr"};
  std::vector<std::string> call = {"echo"};
  call.insert(call.end(), args.begin(), args.end());
  auto child = Start(call);
  EXPECT_GT(child->Id(), 0);
  const ProcessEnd end = Finish(*child);
  EXPECT_EQ(end.code, 0);
  std::vector<std::string> expected = args;
  expected.push_back("stderr");
  EXPECT_EQ(Lines(ReadFileBytes(output())), expected);
}

// A variable given is added to what the child inherits, or replaces an inherited one.
TEST_F(ChildProcessTest, VariablesAreAddedOnTopOfTheInheritedOnes) {
  const auto previous = testing::SetProcessVariable("HISTCONV_CHILD_TEST", "inherited");
  auto inherited = Start({"env", "HISTCONV_CHILD_TEST"});
  Finish(*inherited);
  EXPECT_EQ(Lines(ReadFileBytes(output())), std::vector<std::string>{"inherited"});
  auto replaced = Start({"env", "HISTCONV_CHILD_TEST"}, {{"HISTCONV_CHILD_TEST", "путь с пробелом"}});
  Finish(*replaced);
  EXPECT_EQ(Lines(ReadFileBytes(output())), std::vector<std::string>{"путь с пробелом"});
  testing::SetProcessVariable("HISTCONV_CHILD_TEST", previous);
  auto unset = Start({"env", "HISTCONV_CHILD_TEST"});
  Finish(*unset);
  EXPECT_EQ(Lines(ReadFileBytes(output())), std::vector<std::string>{"(unset)"});
}

// The code the program returned: its low 8 bits on POSIX, all 32 bits on Windows.
TEST_F(ChildProcessTest, ExitCodesComeBackAsTheSystemPassesThem) {
#ifdef _WIN32
  const int32_t generic = -13;
#else
  const int32_t generic = 243;
#endif
  for (const auto& [arg, code] : std::vector<std::pair<std::string, int32_t>>{
           {"0", 0}, {"1", 1}, {"-13", generic}}) {
    auto child = Start({"exit", arg});
    EXPECT_EQ(Finish(*child).code, code) << arg;
    // Once ended, the end stays.
    EXPECT_EQ(child->Wait(0)->code, code);
  }
}

// A wait gives up at its limit while the child runs; Kill ends it at once; Interrupt and
// Kill after the end do nothing.
TEST_F(ChildProcessTest, WaitsTimeOutAndKillEndsTheChild) {
  auto child = Start({"sleep", "60000"});
  const auto before = std::chrono::steady_clock::now();
  EXPECT_FALSE(child->Wait(0));
  EXPECT_FALSE(child->Wait(100));
  EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(100));
  child->Kill();
  const ProcessEnd end = Finish(*child);
#ifdef _WIN32
  EXPECT_TRUE(end.code.has_value());
  EXPECT_NE(end.code, 0);
#else
  EXPECT_FALSE(end.code.has_value());
  EXPECT_EQ(end.signal, 9);
#endif
  child->Interrupt();
  child->Kill();
}

// An interrupt ends a child as Ctrl+C would; one that takes no notice of it is still ended
// by Kill. (A console's Ctrl+Break does not reach a child under Wine.)
TEST_F(ChildProcessTest, InterruptsReachTheChild_NotUnderWine) {
  if (testing::UnderWine()) GTEST_SKIP();
  auto child = Start({"sleep", "60000"});
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  child->Interrupt();
  EXPECT_TRUE(child->Wait(10000));

  auto stubborn = Start({"stubborn", "60000"});
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  stubborn->Interrupt();
  EXPECT_FALSE(stubborn->Wait(300));
  stubborn->Kill();
  EXPECT_TRUE(stubborn->Wait(10000));
}

// Kill ends the processes that the child started too, and so does the end of the child's
// owner (the object going away).
TEST_F(ChildProcessTest, KillEndsTheWholeTree) {
  auto child = Start({"tree", "60000"});
  std::string id;
  for (int i = 0; i < 300 && id.empty(); ++i) {
    const std::vector<std::string> lines = Lines(ReadFileBytes(output()));
    if (!lines.empty() && !lines[0].empty()) id = lines[0];
    else std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_FALSE(id.empty()) << "the child told no grandchild";
  const int64_t grandchild = std::stoll(id);
  EXPECT_TRUE(env.ProcessAlive(grandchild));
  child->Kill();
  Finish(*child);
  bool alive = true;
  for (int i = 0; i < 500 && alive; ++i) {
    alive = env.ProcessAlive(grandchild);
    if (alive) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_FALSE(alive);

  auto owned = Start({"sleep", "60000"});
  const int64_t ownedId = owned->Id();
  owned.reset();
  EXPECT_FALSE(env.ProcessAlive(ownedId));
}

// A program that is not there, or an output file that cannot be made, is refused with the
// path in the reason.
TEST_F(ChildProcessTest, StartsThatCannotHappenSayWhy) {
  try {
    env.StartProcess({dir.File("no such program"), {}, output(), {}});
    ADD_FAILURE() << "a missing program was started";
  } catch (const Error& e) {
    EXPECT_NE(std::string(e.what()).find("no such program"), std::string::npos) << e.what();
  }
  try {
    env.StartProcess({HISTCONV_TEST_CHILD, {"exit", "0"}, dir.File("missing/out.txt"), {}});
    ADD_FAILURE() << "an output in a missing folder was made";
  } catch (const Error& e) {
    EXPECT_NE(std::string(e.what()).find("out.txt"), std::string::npos) << e.what();
  }
}

// The running program, its processors and its environment; the times and full paths of files.
TEST_F(ChildProcessTest, FactsOfTheProgramAndItsFiles) {
  EXPECT_GE(env.ProcessorCount(), 1u);
  const std::string self = env.ExecutablePath();
  EXPECT_TRUE(env.FileExists(self)) << self;
  EXPECT_EQ(FileNamePart(self).rfind("histconv_tests", 0), 0u) << self;
  EXPECT_EQ(env.EnvironmentVariable("HISTCONV_SURELY_UNSET_VARIABLE"), std::nullopt);
  const auto previous = testing::SetProcessVariable("HISTCONV_CHILD_TEST", "значение");
  EXPECT_EQ(env.EnvironmentVariable("HISTCONV_CHILD_TEST"), "значение");
  testing::SetProcessVariable("HISTCONV_CHILD_TEST", previous);

  namespace fs = std::filesystem;
  const std::string file = dir.File("время файла.txt");
  testing::WriteFileBytes(file, "x");
  const fs::path p(std::u8string(file.begin(), file.end()));
  const auto set = fs::file_time_type::clock::now() - std::chrono::hours(24 * 400);
  fs::last_write_time(p, set);
  const auto expected = std::chrono::duration_cast<std::chrono::nanoseconds>(
      std::chrono::file_clock::to_sys(fs::last_write_time(p)).time_since_epoch());
  EXPECT_EQ(env.FileModifiedTime(file), expected.count());
  EXPECT_EQ(env.FileModifiedTime(dir.File("missing")), std::nullopt);

  const std::string full = env.FullPath(dir.File("a") + "/../время файла.txt");
  EXPECT_TRUE(env.IsSameFile(full, file)) << full;
  EXPECT_EQ(full.find(".."), std::string::npos) << full;
}

// The command line of a Windows child: each argument comes back whole from the rules by which
// CommandLineToArgvW and the C runtime split a line.
TEST(WindowsCommandLine, QuotesWhatWouldSplitAndDoublesBackslashesBeforeQuotes) {
  struct Case {
    std::vector<std::string> args;
    std::string line;
  };
  const Case cases[] = {
      {{"C:\\Program Files\\histconv.exe", "-src", "C:\\a b\\x.htr"},
       "\"C:\\Program Files\\histconv.exe\" -src \"C:\\a b\\x.htr\""},
      {{"p", ""}, "p \"\""},
      {{"p", "C:\\out\\"}, "p C:\\out\\"},
      {{"p", "C:\\my out\\"}, "p \"C:\\my out\\\\\""},
      {{"p", "say \"hi\""}, "p \"say \\\"hi\\\"\""},
      {{"p", "a\\\\\"b"}, "p \"a\\\\\\\\\\\"b\""},
      {{"p", "a\\b"}, "p a\\b"},
      {{"p", "tab\there"}, "p \"tab\there\""},
  };
  for (const Case& c : cases) EXPECT_EQ(WindowsCommandLine(c.args), c.line);
}

}  // namespace
}  // namespace histconv
