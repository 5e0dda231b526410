#include "platform/file_removal.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "support/test_env.h"

namespace histconv {
namespace {

using ::histconv::testing::TempDir;
using ::histconv::testing::TestEnv;

// How a removal ended: removed, nothing there, or refused (busy or otherwise).
enum class Ending { kRemoved, kMissing, kBusy, kDenied };

Ending EndingOf(TestEnv& env, const std::string& path, int attempts) {
  try {
    return RemoveFileWithRetries(env, path, attempts) ? Ending::kRemoved : Ending::kMissing;
  } catch (const FileError& e) {
    return e.Busy() ? Ending::kBusy : Ending::kDenied;
  }
}

TEST(RemoveFileWithRetries, PausesBeforeEachAttemptWhileTheFileIsBusy) {
  struct Case {
    const char* name;
    bool exists;
    int release_after;   // -1: not busy; 0: busy for good; n: freed at attempt n
    bool denied;
    Ending result;
    std::vector<int> sleeps;
  };
  const Case cases[] = {
      {"missing file", false, -1, false, Ending::kMissing, {100}},
      {"free file", true, -1, false, Ending::kRemoved, {100}},
      {"freed at the third attempt", true, 3, false, Ending::kRemoved, {100, 200, 300}},
      {"freed at the last attempt", true, 4, false, Ending::kRemoved,
       {100, 200, 300, 400}},
      {"busy for good", true, 0, false, Ending::kBusy, {100, 200, 300, 400}},
      {"refused", true, -1, true, Ending::kDenied, {100}},
      {"refused once free", true, 2, true, Ending::kDenied, {100, 200}},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestEnv env;
    const std::string path = dir.File(std::string(c.name) + ".his");
    if (c.exists) std::ofstream(path) << "x";
    if (c.release_after >= 0) {
      env.busy.insert(path);
      env.release_after[path] = c.release_after;
    }
    if (c.denied) env.denied.insert(path);
    EXPECT_EQ(EndingOf(env, path, 4), c.result);
    EXPECT_EQ(env.sleeps, c.sleeps);
    const bool gone = c.result == Ending::kRemoved || c.result == Ending::kMissing;
    EXPECT_EQ(std::filesystem::exists(path), !gone);
  }
}

// A quiet removal never throws: a busy or refused file stays, and says so.
TEST(RemoveFileQuietly, LeavesWhatItCannotRemove) {
  TempDir dir;
  TestEnv env;
  const std::string busy = dir.File("busy.his");
  const std::string free = dir.File("free.his");
  std::ofstream(busy) << "x";
  std::ofstream(free) << "x";
  env.busy.insert(busy);
  EXPECT_FALSE(RemoveFileQuietly(env, busy));
  EXPECT_TRUE(std::filesystem::exists(busy));
  EXPECT_TRUE(RemoveFileQuietly(env, free));
  EXPECT_TRUE(RemoveFileQuietly(env, free));   // nothing there is nothing left
  EXPECT_FALSE(std::filesystem::exists(free));
  EXPECT_TRUE(RemoveTreeQuietly(env, dir.File("no such folder")));
}

}  // namespace
}  // namespace histconv
