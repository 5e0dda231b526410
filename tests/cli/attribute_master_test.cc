#include "archive/history_keep.h"
#include "cli/attribute_master.h"

#include <gtest/gtest.h>

#include "common/error.h"
#include "support/test_env.h"

namespace histconv {
namespace {

// An environment whose temporary folder is fixed, so that sTempPath is predictable.
class FixedTempEnv : public testing::TestEnv {
 public:
  std::optional<std::string> temp = "/tmp/";
  std::optional<std::string> TempDir() override { return temp; }
};

class AttributeMasterTest : public ::testing::Test {
 protected:
  void SetUp() override { G_saveHisFlag = 0; }
  void TearDown() override { G_saveHisFlag = 0; }
  Attributes Scan(std::vector<std::string> args) { return AttributeMaster(env, args); }
  FixedTempEnv env;
};

using Opt = std::optional<std::string>;

TEST_F(AttributeMasterTest, ScansFieldsLikeTheCommandLineSaysThem) {
  struct Case {
    std::vector<std::string> args;
    Opt db, ext, begin, end, out, rept;
    int flag;
  };
  const Opt none;
  const std::string sep(1, kPathSeparator);   // what the tool puts between folder and name
  const Case cases[] = {
      // A lone -src is skipped.
      {{"-src"}, none, none, none, none, none, none, 0},
      {{"--save_his"}, none, none, none, none, none, none, 1},
      // A bare name gets "./"; the extension keeps its letter case; none when absent.
      {{"-src", "file.htr"}, "." + sep + "file.htr", ".htr", none, none, none, none, 0},
      {{"-src", "/data/x.HTR"}, "/data/x.HTR", ".HTR", none, none, none, none, 0},
      {{"-src", "/data/x"}, "/data/x", "", none, none, none, none, 0},
      {{"-src", "/data/x."}, "/data/x.", "", none, none, none, none, 0},
      {{"-src", "C:\\data\\x.his"}, "C:\\data\\x.his", ".his", none, none, none, none, 0},
      {{"-src", "C:x.his"}, "C:x.his", ".his", none, none, none, none, 0},
      // Unknown words, stray values and late --help/--about are skipped.
      {{"-x", "foo", "-src", "/a.his", "--help", "--about"}, "/a.his", ".his", none, none, none, none, 0},
      // The documented form and the normalised form; the last of two values wins.
      {{"-dt", "2014.05.12_15-14-12"}, none, none, "2014.05.12 15:14:12", none, none, none, 0},
      {{"-dt", "2014.05.12 15:14:12", "-dt", "2015.01.02_03-04-05"}, none, none,
       "2015.01.02 03:04:05", none, none, none, 0},
      {{"-enddt", "12.5.2014_1-2"}, none, none, none, "2014.05.12 01:02:00", none, none, 0},
      {{"-enddt", "2014.05.12"}, none, none, none, "2014.05.12 00:00:00", none, none, 0},
      // Not a date-time: kept with the replacements made, for DateVerify to reject.
      {{"-dt", "abc_1"}, none, none, "abc 1", none, none, none, 0},
      {{"-dt", "2014-05-12"}, none, none, "2014:05:12", none, none, none, 0},
      {{"-dt", "2014.02.30_00-00-00"}, none, none, "2014.02.30 00:00:00", none, none, none, 0},
      // The -out quote repair.
      {{"-out", "/out\""}, none, none, none, none, "/out" + sep, none, 0},
      {{"-out", "/out\"/"}, none, none, none, none, "/out" + sep, none, 0},
      {{"-out", "/out\"\\"}, none, none, none, none, "/out" + sep, none, 0},
      {{"-out", "/out/x.xml"}, none, none, none, none, "/out/x.xml", none, 0},
      {{"-out", "ab"}, none, none, none, none, "ab", none, 0},
      // The tests of one pass are not exclusive: the value is tested too.
      {{"-rept", "--save_his"}, none, none, none, none, none, "--save_his", 1},
      {{"-dt", "-out", "/o/x.xml"}, none, none, ":out", none, "/o/x.xml", none, 0},
      {{"-out", "-rept", "/r.txt"}, none, none, none, none, "-rept", "/r.txt", 0},
      // "-src" then "-dt": the value becomes "./-dt" before the -dt test sees it.
      {{"-src", "-dt", "2014.05.12"}, "." + sep + "-dt", "", none, none, none, none, 0},
      {{"-src", "/a.his", "-src", "/b.htr"}, "/b.htr", ".htr", none, none, none, none, 0},
  };
  for (const Case& c : cases) {
    G_saveHisFlag = 0;
    std::string label;
    for (const auto& a : c.args) label += a + " ";
    Attributes a = Scan(c.args);
    EXPECT_EQ(a.sDbPath, c.db) << label;
    EXPECT_EQ(a.sExtension, c.ext) << label;
    EXPECT_EQ(a.sBeginTime, c.begin) << label;
    EXPECT_EQ(a.sEndTime, c.end) << label;
    EXPECT_EQ(a.sXmlPath, c.out) << label;
    EXPECT_EQ(a.sReportPath, c.rept) << label;
    EXPECT_EQ(G_saveHisFlag, c.flag) << label;
    EXPECT_EQ(a.sTempPath, Opt("/tmp/temp_histconv")) << label;
  }
}

TEST_F(AttributeMasterTest, BareSourceNameIsRewrittenInTheArgumentListToo) {
  std::vector<std::string> args = {"-dt", "2014.05.12", "-src", "file.htr"};
  AttributeMaster(env, args);
  EXPECT_EQ(args, (std::vector<std::string>{"-dt", "2014.05.12", "-src", std::string(".") + kPathSeparator + "file.htr"}));
}

TEST_F(AttributeMasterTest, FlagStaysSetForTheProcess) {
  Scan({"--save_his"});
  Scan({"-src", "/a.his"});
  EXPECT_EQ(G_saveHisFlag, 1);
}

TEST_F(AttributeMasterTest, WorkspaceFallsBackToTheSourceFolder) {
  env.temp.reset();
  const std::string sep(1, kPathSeparator);
  EXPECT_EQ(Scan({"-src", "/data/in/a.htr"}).sTempPath, Opt("/data/in" + sep + "temp_histconv"));
  EXPECT_EQ(Scan({"-src", "a.htr"}).sTempPath, Opt("." + sep + "temp_histconv"));
  EXPECT_EQ(Scan({"-src", "/a.htr"}).sTempPath, Opt("/temp_histconv"));
  EXPECT_EQ(Scan({"--save_his"}).sTempPath, Opt("." + sep + "temp_histconv"));
  env.temp = "/var/tmp";   // without its separator
  EXPECT_EQ(Scan({"-src", "/x/a.htr"}).sTempPath, Opt("/var/tmp" + sep + "temp_histconv"));
}

TEST_F(AttributeMasterTest, CommandLinesThatCannotBeReadThrow) {
  const std::vector<std::vector<std::string>> cases = {
      {"-src", "/a.his", "-dt"},
      {"-enddt"},
      {"-out"},
      {"-src", "/a.his", "-rept"},
      {"--save_his", "-src"},          // -src last of two or more
      {"-out", "x"},                   // too short for the repair
      {"-out", ""},
      {"-out", "/a<b/"},
      {"-out", "/a|b/x.xml"},
      {"-out", "/a\"b/x.xml"},         // a quote that the repair does not remove
      {"-src", "/a\"b.his"},
      {"-src", "a>b.his"},
      {"-src", std::string("/a\tb.his")},
  };
  for (const auto& args : cases) {
    std::string label;
    for (const auto& a : args) label += a + " ";
    EXPECT_THROW(Scan(args), Error) << label;
  }
}

TEST(PathVerify, FolderPartMustExist) {
  testing::TempDir dir;
  testing::TestEnv env;
  EXPECT_EQ(PathVerify(env, dir.File("missing.his")), 0);   // only the folder counts
  EXPECT_EQ(PathVerify(env, dir.path() + "/"), 0);           // a folder path
  EXPECT_EQ(PathVerify(env, "/a.his"), 0);                    // the root is a folder
  EXPECT_EQ(PathVerify(env, "./a.his"), 0);
  EXPECT_EQ(PathVerify(env, dir.File("no/x.xml")), -9);
  EXPECT_EQ(PathVerify(env, "file.his"), -9);                 // bare name: no folder part
  EXPECT_EQ(PathVerify(env, "/"), -9);                        // a root alone
  EXPECT_EQ(PathVerify(env, "C:\\"), -9);
  EXPECT_EQ(PathVerify(env, std::nullopt), -9);
  EXPECT_THROW(PathVerify(env, dir.File("r|t.txt")), Error);
}

TEST(DateVerify, AcceptsWhatTheScanStores) {
  EXPECT_EQ(DateVerify(std::string("2014.05.12 15:14:12")), 0);
  EXPECT_EQ(DateVerify(std::string("9999.12.31 23:59:59")), 0);
  EXPECT_EQ(DateVerify(std::string("2014.05.12 24:00:00")), -11);
  EXPECT_EQ(DateVerify(std::string("abc 1")), -11);
  EXPECT_EQ(DateVerify(std::string("")), -11);
  EXPECT_EQ(DateVerify(std::nullopt), -11);
}

}  // namespace
}  // namespace histconv
