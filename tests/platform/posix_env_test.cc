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
  const long self = env.ProcessId();
  EXPECT_TRUE(env.ProcessAlive(self));
  for (long id : {0L, -1L, static_cast<long>(UINT32_MAX), (1L << 32) + self}) {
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
