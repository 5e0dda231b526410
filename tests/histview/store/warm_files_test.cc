#include "histview/store/warm_files.h"

#include <gtest/gtest.h>

#include "support/file_bytes.h"
#include "support/test_env.h"

namespace histconv::view {
namespace {

// Files are read in the order given until the limit; a file that is not there is passed
// over.
TEST(ViewerWarmFiles, ReadsInOrderUpToTheLimitAndPassesOverMissingFiles) {
  histconv::testing::TempDir dir;
  const uint64_t mib = uint64_t{1} << 20;
  histconv::testing::WriteFileBytes(dir.File("a"), std::string(3 * mib, 'a'));
  histconv::testing::WriteFileBytes(dir.File("b"), std::string(mib / 2, 'b'));
  const std::vector<std::string> files{dir.File("missing"), dir.File("a"), dir.File("b")};
  struct Case { uint64_t limit, read; };
  for (const Case c : {Case{0, 0}, Case{mib, mib}, Case{2 * mib + 1, 3 * mib},
                       Case{3 * mib, 3 * mib}, Case{100 * mib, 3 * mib + mib / 2}}) {
    EXPECT_EQ(WarmFiles(Env::Default(), files, c.limit), c.read) << c.limit;
  }
}

}  // namespace
}  // namespace histconv::view
