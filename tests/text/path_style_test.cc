/*
 * Checks which characters make a path unusable, with separate expectations for POSIX and Windows.
 * Each build compares only its own column, so a changed row needs a test run on both platforms.
 */
#include "text/path_style.h"

#include <gtest/gtest.h>

namespace histconv {
namespace {

TEST(PathStyleTest, CharactersThatPathsCannotHold) {
  struct Case {
    const char* path;
    bool posix;     // forbidden on POSIX
    bool windows;   // forbidden on Windows
  };
  const Case cases[] = {
      {"C:\\data\\2016.10.25_12-34-56_ЗАРЕЛ_7-12-345.xml", false, false},
      {"/tmp/a b/c.his", false, false},
      {"a\"b.his", true, true},
      {"a<b", true, true},
      {"a>b", true, true},
      {"a|b", true, true},
      {"a\tb", true, true},
      {"a*b.his", false, true},
      {"a?b.his", false, true},
      {"C:a.his", false, false},        // drive-relative
      {"data:stream.his", false, true},
      {"C:\\x:y", false, true},
      {"\\\\?\\C:\\long\\path.his", false, false},
      {"\\\\.\\C:\\x", false, false},
      {"\\\\server\\share\\x.his", false, false},
  };
  for (const Case& c : cases) {
#ifdef _WIN32
    EXPECT_EQ(HasForbiddenPathCharacter(c.path), c.windows) << c.path;
#else
    EXPECT_EQ(HasForbiddenPathCharacter(c.path), c.posix) << c.path;
#endif
  }
}

}  // namespace
}  // namespace histconv
