// The facts file of a histconv run (HISTCONV_SUMMARY, common/run_facts.h): what a program
// running histconv reads back, and nothing else of the run changed by asking for it.
#include "common/run_facts.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "platform/env.h"
#include "support/file_bytes.h"
#include "support/fleet_fixture.h"
#include "support/test_env.h"
#include "text/date_text.h"
#include "text/path_text.h"

namespace histconv {
namespace {

using testing::ReadFileBytes;

TEST(RunFacts, TextReadsBackAndUnknownOrBadLinesArePassedOver) {
  RunFacts f;
  f.records = 2880;
  f.firstTime = "2016.10.25 00:00:00";
  f.lastTime = "2016.10.26 23:59:00";
  f.well = 1234;
  f.cluster = -56;
  f.field = 7;
  f.exportPath = "/out/Куст 12/2016.10.26_23-59-00_ЗАРЕЛ_7-56-1234.xml";
  f.cause = "распаковка x.htr: архив поврежден";
  f.damage = "История прочитана не полностью: H.parhist: ...";
  EXPECT_EQ(ParseRunFacts(RunFactsText(f)), f);
  EXPECT_EQ(ParseRunFacts(""), RunFacts{});

  RunFacts broken;
  broken.cause = "two\nlines\r";
  const RunFacts read =
      ParseRunFacts(RunFactsText(broken) + "records=12x\r\nnew fact=1\nno equals sign\nwell=5\r\n");
  EXPECT_EQ(read.cause, "two lines ");
  EXPECT_EQ(read.records, std::nullopt);
  EXPECT_EQ(read.well, 5);
}

size_t Objects(const std::string& xml) {
  size_t n = 0;
  for (size_t p = 0; (p = xml.find("<object", p)) != std::string::npos; ++p) ++n;
  return n;
}

// Over every history of a mixed fleet: the console (both outputs), the exit code, the export
// and the report are the same with the facts file asked for as without; and the facts agree
// with what the run wrote and said.
TEST(RunFactsFile, ChangesNothingOfTheRunAndAgreesWithItsOutputs) {
  Env& env = Env::Default();
  testing::TempDir dir;
  const std::string fleet = dir.File("fleet");
  for (const testing::FleetFile& file : testing::MakeMixedFleet(fleet)) {
    if (!file.history) continue;
    SCOPED_TRACE(file.what);
    const std::string source = fleet + "/" + file.relative;
    int code = 0;
    std::string logs[2];
    std::vector<std::string> written[2];
    std::vector<std::string> bytes[2];
    for (int asked = 0; asked < 2; ++asked) {
      const std::string out = dir.File("out" + std::to_string(asked));
      env.RemoveTree(out);
      env.MakeDirs(out);
      const std::string log = dir.File("log.txt");
      std::vector<std::pair<std::string, std::string>> vars;
      if (asked) vars.push_back({kRunFactsVariable, dir.File("факты.txt")});
      auto child = env.StartProcess(
          {HISTCONV_BINARY, {"-src", source, "-out", out + "/", "-rept", out + "/r.txt"}, log, vars});
      const std::optional<ProcessEnd> end = child->Wait(120000);
      ASSERT_TRUE(end && end->code);
      if (asked) {
        EXPECT_EQ(*end->code, code);
      }
      code = *end->code;
      // Each archive run names its own workspace.
      logs[asked] = std::regex_replace(ReadFileBytes(log), std::regex("temp_histconv_\\w{6}"),
                                       "temp_histconv_XXXXXX");
      written[asked] = env.ListFiles(out);
      for (const std::string& name : written[asked]) bytes[asked].push_back(ReadFileBytes(out + "/" + name));
    }
    EXPECT_EQ(logs[0], logs[1]);
    EXPECT_EQ(written[0], written[1]);
    EXPECT_EQ(bytes[0], bytes[1]);

    const RunFacts facts = ParseRunFacts(ReadFileBytes(dir.File("факты.txt")));
    const std::string log = ReadFileBytes(dir.File("log.txt"));
    // Only 0 and 1 export (either platform's form of the others is beyond 1).
    if (code == 0 || code == 1) {
      const std::string out = dir.File("out1");
      ASSERT_FALSE(facts.exportPath.empty());
      EXPECT_TRUE(env.IsSameFile(facts.exportPath, out + "/" + FileNamePart(facts.exportPath)));
      EXPECT_EQ(facts.records, Objects(ReadFileBytes(facts.exportPath)));
      // The default name starts with the last time; the report names the numbers.
      EXPECT_EQ(FileNamePart(facts.exportPath).rfind(FileDateText(facts.lastTime) + "_ЗАРЕЛ_", 0), 0u);
      EXPECT_LE(facts.firstTime, facts.lastTime);
      EXPECT_FALSE(facts.firstTime.empty());
      const std::string report = ReadFileBytes(out + "/r.txt");
      for (const auto& number : {facts.well, facts.cluster, facts.field}) {
        ASSERT_TRUE(number);
        EXPECT_NE(report.find("\t" + std::to_string(*number)), std::string::npos) << report;
      }
      EXPECT_EQ(facts.cause, "");
    } else {
      EXPECT_EQ(facts.records, std::nullopt);
      ASSERT_FALSE(facts.cause.empty());
      EXPECT_NE(log.find("Причина: " + facts.cause), std::string::npos) << log;
    }
    if (code == 1) {
      ASSERT_FALSE(facts.damage.empty());
      EXPECT_NE(log.find(facts.damage), std::string::npos) << log;
      EXPECT_EQ(facts.records, 200u);
    } else {
      EXPECT_EQ(facts.damage, "");
    }
  }
}

}  // namespace
}  // namespace histconv
