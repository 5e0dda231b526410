#ifndef _WIN32

#include "platform/posix_env.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace histconv {
namespace {

// Ids come from owner records that anyone may have written: an id beyond the range of
// process ids names no process, whatever it would become when cut to that range
// (4294967295 would become -1, "every process").
TEST(PosixEnvTest, ProcessAliveOnlyForIdsOfProcesses) {
  PosixEnv env;
  const int64_t self = env.ProcessId();
  EXPECT_TRUE(env.ProcessAlive(self));
  for (int64_t id : {int64_t{0}, int64_t{-1}, int64_t{UINT32_MAX}, (int64_t{1} << 32) + self}) {
    EXPECT_FALSE(env.ProcessAlive(id)) << id;
  }
}

TEST(PosixEnvTest, FreeSpaceOfTheFileSystemHoldingAPath) {
  PosixEnv env;
  const std::optional<uint64_t> free = env.FreeSpace("/");
  ASSERT_TRUE(free.has_value());
  EXPECT_GT(*free, 0u);
  EXPECT_EQ(env.FreeSpace("/no/such/folder/anywhere"), std::nullopt);
}

}  // namespace
}  // namespace histconv

#endif  // !_WIN32
