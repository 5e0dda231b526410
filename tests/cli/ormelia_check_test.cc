/*
 * Checks OrmeliaBlockVerificy, which answers 0 when an XML file holds an ormelia element, answers
 * -8 when it does not, and throws when the file cannot be read as XML. The fixture writes each
 * text to dump.xml in a temporary folder, so a test can also see which neighbouring files a
 * rejection deletes. The global G_saveHisFlag decides whether dump.his is spared, so it is put
 * back to 0 around each test.
 */
#include "cli/ormelia_check.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "cli/archive_fixtures.h"
#include "cli/attribute_master.h"
#include "common/error.h"
#include "support/test_env.h"

namespace histconv {
namespace {

namespace fs = std::filesystem;
using testing::WriteTextFile;

class OrmeliaCheckTest : public ::testing::Test {
 protected:
  void SetUp() override { G_saveHisFlag = 0; }
  void TearDown() override { G_saveHisFlag = 0; }
  std::string Xml(const std::string& text) {
    std::string path = dir.File("dump.xml");
    WriteTextFile(path, text);
    return path;
  }
  testing::TempDir dir;
  testing::TestEnv env;
};

TEST_F(OrmeliaCheckTest, FindsTheElementAnywhereByItsExactName) {
  // 20000 copies of the 4-byte element put 80000 bytes between the match and the unclosed tag, so
  // a reader that takes its input in blocks can stop before it meets the fault.
  std::string filler;
  for (int i = 0; i < 20000; ++i) filler += "<f/>";
  const std::string accepted[] = {
      "<ormelia/>",
      "<?xml version=\"1.0\"?><a><b><c><ormelia x=\"1\">text</ormelia></c></b></a>",
      // Reading stops at the element: a fault well after it is never met.
      "<a><ormelia/>" + filler + "<broken></a>",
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
    // The files are written again for each text because the rejection before it deleted most of
    // them. The last two must survive: other.xml has another stem, and dumpx.parhist merely begins
    // with the same letters.
    for (const char* name : {"dump.parhist", "dump.sethist", "dump.erhist", "dump.csv", "dump",
                             "dump.his", "other.xml", "dumpx.parhist"}) {
      WriteTextFile(dir.File(name), "x");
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
  WriteTextFile(dir.File("dump.his"), "db");
  EXPECT_EQ(OrmeliaBlockVerificy(env, Xml("<none/>")), -8);
  EXPECT_TRUE(fs::exists(dir.File("dump.his")));
  EXPECT_FALSE(fs::exists(dir.File("dump.xml")));
}

TEST_F(OrmeliaCheckTest, UnreadableOrMalformedXmlThrowsWithoutMessages) {
  EXPECT_THROW(OrmeliaBlockVerificy(env, dir.File("missing.xml")), Error);
  // The wrong closing tag stands before the element here, so it is met first and the search cannot
  // end early with 0.
  EXPECT_THROW(OrmeliaBlockVerificy(env, Xml("<a><b></a><ormelia/>")), Error);
  EXPECT_THROW(OrmeliaBlockVerificy(env, Xml("")), Error);
  // A malformed file is not a rejection: nothing beside it is removed.
  EXPECT_TRUE(fs::exists(dir.File("dump.xml")));
  EXPECT_TRUE(env.console.empty());
}

}  // namespace
}  // namespace histconv
