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

TEST(RemoveFileWithRetries, PausesBeforeEachAttemptWhileTheFileIsBusy) {
  struct Case {
    const char* name;
    bool exists;
    int release_after;   // -1: not busy; 0: busy for good; n: freed at attempt n
    bool denied;
    RemoveResult result;
    std::vector<int> sleeps;
  };
  const Case cases[] = {
      {"missing file", false, -1, false, RemoveResult::kMissing, {100}},
      {"free file", true, -1, false, RemoveResult::kRemoved, {100}},
      {"freed at the third attempt", true, 3, false, RemoveResult::kRemoved, {100, 200, 300}},
      {"freed at the last attempt", true, 4, false, RemoveResult::kRemoved,
       {100, 200, 300, 400}},
      {"busy for good", true, 0, false, RemoveResult::kBusy, {100, 200, 300, 400}},
      {"refused", true, -1, true, RemoveResult::kDenied, {100}},
      {"refused once free", true, 2, true, RemoveResult::kDenied, {100, 200}},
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
    EXPECT_EQ(RemoveFileWithRetries(env, path, 4), c.result);
    EXPECT_EQ(env.sleeps, c.sleeps);
    const bool gone = c.result == RemoveResult::kRemoved || c.result == RemoveResult::kMissing;
    EXPECT_EQ(std::filesystem::exists(path), !gone);
  }
}

}  // namespace
}  // namespace histconv
