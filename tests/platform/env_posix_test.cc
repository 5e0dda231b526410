// What only SystemEnv on POSIX promises: permission bits, TMPDIR, the range of pid_t, signals and
// $BROWSER. The promises of every platform are in env_test.cc.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <thread>

#include "platform/env.h"
#include "support/file_bytes.h"
#include "support/archive_fixtures.h"
#include "support/test_env.h"
#include "support/system_view.h"

namespace histconv {
namespace {

using testing::ReadFileBytes;
using testing::SetProcessVariable;
using testing::TempDir;
using testing::WriteFileBytes;

// A folder is private only when no permission bit lets the group or others in.
TEST(EnvPosixTest, PrivateFoldersKeepGroupAndOthersOut) {
  TempDir dir;
  Env& env = Env::Default();
  const struct {
    mode_t mode;
    bool isPrivate;
  } cases[] = {
      {0700, true}, {0500, true}, {0750, false}, {0710, false},
      {0705, false}, {0701, false}, {0770, false}, {0777, false},
  };
  const std::string folder = dir.File("f");
  env.MakeDirs(folder);
  for (const auto& c : cases) {
    ASSERT_EQ(::chmod(folder.c_str(), c.mode), 0);
    EXPECT_EQ(env.IsPrivateFolder(folder), c.isPrivate) << std::oct << c.mode;
  }
  ::chmod(folder.c_str(), 0700);
}

// TMPDIR names the temporary folder, which then ends with one "/"; a TMPDIR naming no folder
// leaves none, an empty one means /tmp.
TEST(EnvPosixTest, TemporaryFolderFollowsTmpdir) {
  TempDir dir;
  Env& env = Env::Default();
  const std::optional<std::string> previous = SetProcessVariable("TMPDIR", dir.path());
  EXPECT_EQ(env.TempDir(), dir.path() + "/");
  SetProcessVariable("TMPDIR", dir.path() + "/");
  EXPECT_EQ(env.TempDir(), dir.path() + "/");
  SetProcessVariable("TMPDIR", dir.File("missing"));
  EXPECT_EQ(env.TempDir(), std::nullopt);
  SetProcessVariable("TMPDIR", "");
  EXPECT_EQ(env.TempDir(), "/tmp/");
  SetProcessVariable("TMPDIR", previous);
}

// 4294967295 cut to pid_t would be -1, "every process".
TEST(EnvPosixTest, IdsBeyondPidTNameNoProcess) {
  EXPECT_FALSE(Env::Default().ProcessAlive(int64_t{UINT32_MAX}));
  EXPECT_FALSE(Env::Default().ProcessAlive(int64_t{1} << 31));
}

// Each of SIGINT, SIGTERM and SIGHUP calls the handler once, on a thread other than the
// caller's. Checked in a child process: the signals stay blocked once asked for.
TEST(EnvPosixTest, InterruptSignalsCallTheHandlerOnItsOwnThread) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    EXPECT_EXIT(
        {
          const std::thread::id caller = std::this_thread::get_id();
          Env::Default().OnInterrupt(
              [caller] { std::_Exit(std::this_thread::get_id() != caller ? 7 : 8); });
          ::kill(::getpid(), signal);
          std::this_thread::sleep_for(std::chrono::seconds(10));
          std::_Exit(9);
        },
        ::testing::ExitedWithCode(7), "")
        << signal;
  }
}

// $BROWSER is the program that gets the address, started without waiting for it.
TEST(EnvPosixTest, BrowserFromTheEnvironmentGetsTheAddress) {
  TempDir dir;
  const std::string script = dir.File("browser.sh");
  const std::string seen = dir.File("seen");
  WriteFileBytes(script, "#!/bin/sh\nprintf '%s' \"$1\" > '" + seen + ".part' && mv '" + seen +
                            ".part' '" + seen + "'\n");
  ASSERT_EQ(::chmod(script.c_str(), 0700), 0);
  const std::optional<std::string> previous = SetProcessVariable("BROWSER", script);
  const std::string url = "http://127.0.0.1:8123/?t=a&b";
  Env::Default().OpenBrowser(url);
  SetProcessVariable("BROWSER", previous);
  for (int i = 0; i < 200 && !Env::Default().FileExists(seen); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(ReadFileBytes(seen), url);
}

}  // namespace
}  // namespace histconv
