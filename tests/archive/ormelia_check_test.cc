#include "archive/history_keep.h"
#include "archive/ormelia_check.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/archive_fixtures.h"
#include "common/error.h"
#include "support/file_bytes.h"
#include "support/test_env.h"

namespace histconv {
namespace {

namespace fs = std::filesystem;
using testing::WriteFileBytes;

class OrmeliaCheckTest : public ::testing::Test {
 protected:
  void SetUp() override { G_saveHisFlag = 0; }
  void TearDown() override { G_saveHisFlag = 0; }
  std::string Xml(const std::string& text) {
    std::string path = dir.File("dump.xml");
    WriteFileBytes(path, text);
    return path;
  }
  testing::TempDir dir;
  testing::TestEnv env;
};

TEST_F(OrmeliaCheckTest, FindsTheElementAnywhereByItsExactName) {
  std::string filler;
  for (int i = 0; i < 20000; ++i) filler += "<f/>";
  std::string shortFiller;
  for (int i = 0; i < 3000; ++i) shortFiller += "<x a=\"1\"/>";
  // The start tag runs across the boundary of the first 64 KiB read.
  const std::string straddle = "<a>" + std::string(64 * 1024 - 7, ' ') + "<ormelia/></a>";
  const std::string accepted[] = {
      "<ormelia/>",
      "<?xml version=\"1.0\"?><a><b><c><ormelia x=\"1\">text</ormelia></c></b></a>",
      // Reading stops at the element: a fault well after it is never met.
      "<a><ormelia/>" + filler + "<broken></a>",
      // Nor one right after it, or behind the end of the document.
      "<export>" + shortFiller + "<ormelia><item Name=\"R&s\"/></ormelia></export>",
      "<export>" + shortFiller + "<ormelia><item Name=\"R\"/></ormelia></export><<",
      "<ormelia><",
      straddle,
      // Entities declared in the internal subset are known.
      "<!DOCTYPE a [<!ENTITY e \"v\">]><a>&e;<ormelia/></a>",
      // An external DTD is neither fetched nor needed.
      "<!DOCTYPE a SYSTEM \"http://127.0.0.1:1/x.dtd\"><a><ormelia/></a>",
      "<?xml version=\"1.0\" encoding=\"windows-1251\"?><\xc4\xe0\xed\xed\xfb\xe5><ormelia/></\xc4\xe0\xed\xed\xfb\xe5>",
  };
  for (const std::string& text : accepted) {
    EXPECT_EQ(OrmeliaBlockVerificy(env, Xml(text)), 0) << text.substr(0, 80);
  }
}

TEST_F(OrmeliaCheckTest, RejectionRemovesTheLeftoversOfTheXmlOnly) {
  const char* rejected[] = {
      "<a xmlns:x=\"urn:x\"><x:ormelia/></a>",
      "<Ormelia/>",
      "<a><ormelia_/><!-- <ormelia/> --><b attr=\"ormelia\">ormelia</b></a>",
  };
  for (const char* text : rejected) {
    SCOPED_TRACE(text);
    for (const char* name : {"dump.parhist", "dump.sethist", "dump.erhist", "dump.csv", "dump",
                             "dump.his", "other.xml", "dumpx.parhist"}) {
      WriteFileBytes(dir.File(name), "x");
    }
    EXPECT_EQ(OrmeliaBlockVerificy(env, Xml(text)), -8);
    for (const char* gone : {"dump.xml", "dump.parhist", "dump.sethist", "dump.erhist", "dump.csv",
                             "dump", "dump.his"}) {
      EXPECT_FALSE(fs::exists(dir.File(gone))) << gone;
    }
    EXPECT_TRUE(fs::exists(dir.File("other.xml")));
    EXPECT_TRUE(fs::exists(dir.File("dumpx.parhist")));
  }
}

TEST_F(OrmeliaCheckTest, SaveHisSparesTheHistoryDatabaseBesideARejectedXml) {
  G_saveHisFlag = 1;
  WriteFileBytes(dir.File("dump.his"), "db");
  EXPECT_EQ(OrmeliaBlockVerificy(env, Xml("<none/>")), -8);
  EXPECT_TRUE(fs::exists(dir.File("dump.his")));
  EXPECT_FALSE(fs::exists(dir.File("dump.xml")));
}

TEST_F(OrmeliaCheckTest, UnreadableOrMalformedXmlThrowsWithoutMessages) {
  std::string filler;
  for (int i = 0; i < 20000; ++i) filler += "<f/>";
  ::testing::internal::CaptureStderr();
  EXPECT_THROW(OrmeliaBlockVerificy(env, dir.File("missing.xml")), Error);
  const std::string malformed[] = {
      "<a><b></a><ormelia/>",
      "",
      "<a>&undeclared;<ormelia/></a>",
      "<a x=\"1\" x=\"2\"><ormelia/></a>",
      // A fault just before the element, in a later chunk of the file.
      "<a>" + filler + "<b></c><ormelia/></a>",
      // A fault in the element's own start tag.
      "<a><ormelia x=\"1\" x=\"2\"/></a>",
      // No element, and the document is cut short or broken at its end.
      "<a><b/>",
      "<a/><<",
  };
  for (const std::string& text : malformed) {
    EXPECT_THROW(OrmeliaBlockVerificy(env, Xml(text)), Error) << text.substr(0, 40);
  }
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  // A malformed file is not a rejection: nothing beside it is removed.
  EXPECT_TRUE(fs::exists(dir.File("dump.xml")));
  EXPECT_TRUE(env.console.empty());
}

}  // namespace
}  // namespace histconv
