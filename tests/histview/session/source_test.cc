#include "histview/session/source.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/error.h"
#include "db/sqlite.h"
#include "histgen/generate.h"
#include "support/file_bytes.h"
#include "support/generated_history.h"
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

// The error history of an archive is merged into the database built from it, as the shared
// generated history of the same options holds it.
TEST(ViewerSource, AnArchivesErrorHistoryIsMergedIntoItsDatabase) {
  auto times = [](const std::string& his) {
    std::vector<std::string> out;
    sql::Connection db(his);
    sql::Statement s = db.Prepare("SELECT DTime FROM erhist ORDER BY ID;");
    while (s.Step()) out.push_back(s.CellText(0));
    return out;
  };
  histconv::testing::TempDir dir;
  histconv::testing::TestEnv env;
  const histgen::Output out =
      histgen::Generate(histconv::testing::ErrorHistoryOptions(), dir.path(), "E");
  Source source(env, out.htr);
  const std::vector<std::string> merged = times(source.DbPath());
  EXPECT_EQ(merged.size(), 40u);
  EXPECT_EQ(merged, times(histconv::testing::ErrorGeneratedHistory()));
}

}  // namespace
}  // namespace histconv::view
