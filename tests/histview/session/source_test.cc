#include "histview/session/source.h"

#include <gtest/gtest.h>

#include "common/error.h"
#include "support/file_bytes.h"
#include "support/test_env.h"

namespace histconv::view {
namespace {

// What can be told of a source by its name: an extension that is neither ".his" nor ".htr"
// (the file there or not), a file that is not there.
TEST(ViewerSource, NamesThatAreNoSourceAreRefusedWithTheReason) {
  histconv::testing::TempDir dir;
  histconv::testing::TestEnv env;
  histconv::testing::WriteFileBytes(dir.File("history.txt"), "a history, once\n");
  struct Case {
    const char* name;
    std::string message;
  };
  for (const Case& c :
       {Case{"history.txt", "не поддерживается расширение «.txt»: нужен файл .his или .htr"},
        Case{"missing.txt", "не поддерживается расширение «.txt»: нужен файл .his или .htr"},
        Case{"missing.his", "не найден файл " + dir.File("missing.his")},
        Case{"missing.htr", "не найден файл " + dir.File("missing.htr")}}) {
    SCOPED_TRACE(c.name);
    try {
      Source s(env, dir.File(c.name));
      FAIL() << "opened";
    } catch (const Error& e) {
      EXPECT_EQ(e.what(), c.message);
    }
  }
}

}  // namespace
}  // namespace histconv::view
