// The built histbatch as a scheduler runs it: killed in the middle of a batch and run again,
// and two shards of one fleet side by side, joined by --merge.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "archive/workspace.h"
#include "batch/journal.h"
#include "batch/row.h"
#include "batch/summary_json.h"
#include "common/exit_codes.h"
#include "platform/env.h"
#include "support/file_bytes.h"
#include "support/fleet_fixture.h"
#include "support/test_env.h"
#include "text/path_text.h"

namespace histconv::batch {
namespace {

using testing::ReadFileBytes;
using testing::WriteFileBytes;

class HistbatchProgramTest : public ::testing::Test {
 protected:
  void SetUp() override { env.MakeDirs(temp()); }
  std::string temp() const { return dir.File("tmp"); }

  // histbatch started as a child, its workspaces' temporary folder the test's own.
  std::unique_ptr<ChildProcess> Start(const std::vector<std::string>& args, const std::string& log) {
    return env.StartProcess({HISTBATCH_BINARY, args, log,
                             {{"TMPDIR", temp()}, {"TMP", temp()}, {"TEMP", temp()}}});
  }
  int Finish(ChildProcess& child) {
    const std::optional<ProcessEnd> end = child.Wait(300000);
    if (!end || !end->code) {
      ADD_FAILURE() << "histbatch did not end by itself";
      return -1;
    }
    return *end->code;
  }
  std::vector<std::string> JournalLines(const std::string& out) const {
    std::vector<std::string> lines;
    const std::string text = ReadFileBytes(out + "/" + kJournalName);
    for (size_t start = 0; start < text.size();) {
      const size_t end = text.find('\n', start);
      lines.push_back(text.substr(start, end - start));
      start = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
  }

  Env& env = Env::Default();
  testing::TempDir dir;
};

// Killed in the middle (no chance to tidy up), then run again: no name ever holds a partial
// output, the second run skips what the first finished and converts the rest, every file
// ends converted once, and nothing of either run's work is left.
TEST_F(HistbatchProgramTest, KilledMidRunAndRunAgainConvertsEveryFileOnce) {
  const std::string fleet = dir.File("fleet"), out = dir.File("out");
  const std::string htr = ReadFileBytes(std::string(HISTCONV_SOURCE_DIR) + "/examples/sample.htr");
  constexpr int kFiles = 16;
  for (int i = 0; i < kFiles; ++i) {
    const std::string folder = fleet + "/скв " + std::to_string(10 + i);
    env.MakeDirs(folder);
    WriteFileBytes(folder + "/sample.htr", htr);
  }
  // What a single run makes of the archive.
  const std::string single = dir.File("single");
  env.MakeDirs(single);
  auto one = env.StartProcess({HISTCONV_BINARY,
                               {"-src", fleet + "/скв 10/sample.htr", "-out", single + "/", "-rept",
                                single + "/r.txt"},
                               dir.File("single.log"), {}});
  ASSERT_EQ(one->Wait(-1)->code, 0);
  const std::string report = ReadFileBytes(single + "/r.txt");
  std::string xmlName, xml;
  for (const std::string& name : env.ListFiles(single)) {
    if (ExtensionOf(name) == ".xml") xml = ReadFileBytes(single + "/" + (xmlName = name));
  }
  ASSERT_FALSE(xml.empty());

  auto first = Start({"--out", out, "--jobs", "2", fleet}, dir.File("first.log"));
  size_t lines = 0;
  for (int i = 0; i < 6000 && lines < 3; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    lines = JournalLines(out).size();
  }
  first->Kill();
  ASSERT_TRUE(first->Wait(30000));
  const size_t before = JournalLines(out).size();
  EXPECT_LT(before, static_cast<size_t>(kFiles)) << "the batch ended before it was killed";

  // Under every final name, a whole output.
  std::map<std::string, bool> placed;   // source -> all its outputs there after the kill
  for (int i = 0; i < kFiles; ++i) {
    const std::string folder = "скв " + std::to_string(10 + i);
    const std::string x = out + "/" + folder + "/" + xmlName;
    const std::string r = out + "/" + folder + "/sample.htr.report.txt";
    if (env.FileExists(x)) {
      EXPECT_EQ(ReadFileBytes(x), xml) << x;
    }
    if (env.FileExists(r)) {
      EXPECT_EQ(ReadFileBytes(r), report) << r;
    }
    // The log is an output too, moved after the export and the report.
    const std::string l = out + "/" + folder + "/sample.htr.log";
    placed[folder + "/sample.htr"] = env.FileExists(x) && env.FileExists(r) && env.FileExists(l);
  }

  // The children went with the batch (but may not be gone quite yet): their workspaces are
  // for the next run to sweep once their owners have ended.
  for (const std::string& name : env.ListFolders(temp())) {
    const std::string owner = ReadFileBytes(temp() + "/" + name + "/" + std::string(kOwnerFileName));
    for (int i = 0; i < 500 && !owner.empty() && env.ProcessAlive(std::stoll(owner)); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  auto second = Start({"--out", out, "--jobs", "2", fleet}, dir.File("second.log"));
  EXPECT_EQ(Finish(*second), kBatchDone) << ReadFileBytes(dir.File("second.log"));
  const std::vector<Row> rows = ParseSummaryJson(ReadFileBytes(out + "/summary.json"));
  ASSERT_EQ(rows.size(), static_cast<size_t>(kFiles));
  std::map<std::string, int> linesOf;
  for (const std::string& line : JournalLines(out)) {
    ++linesOf[RowFromJson(Json::parse(line))->source];
  }
  size_t skipped = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.source);
    EXPECT_TRUE(Converted(row));
    skipped += row.outcome == Outcome::kSkipped;
    // Once; twice only when the kill came between its journal line and its outputs' move,
    // which left the outputs missing.
    if (row.outcome == Outcome::kSkipped || linesOf[row.source] != 2) {
      EXPECT_EQ(linesOf[row.source], 1);
    } else {
      EXPECT_FALSE(placed[row.source]);
    }
    if (row.outcome == Outcome::kSkipped) {
      EXPECT_TRUE(placed[row.source]);
    }
    EXPECT_EQ(ReadFileBytes(out + "/" + row.exportPath), xml);
    EXPECT_EQ(ReadFileBytes(out + "/" + row.reportPath), report);
  }
  EXPECT_GT(skipped, 0u);
  EXPECT_NE(ReadFileBytes(dir.File("second.log")).find("Пропущено уже преобразованных из тех же файлов: " +
                                                       std::to_string(skipped)),
            std::string::npos);
  EXPECT_FALSE(env.DirExists(out + "/.histbatch/work"));
  EXPECT_FALSE(env.FileExists(out + "/.histbatch/lock"));
  // Wine shows no access lists: a workspace never looks private there, and stays.
  if (testing::UnderWine()) return;
  for (const std::string& name : env.ListFolders(temp())) {
    EXPECT_NE(name.rfind("temp_histconv_", 0), 0u) << "a workspace stayed: " << name;
  }
}

// Two shards of one folder, run side by side, convert every file exactly once between them;
// --merge joins their tables into one whose output paths lead to the shards' files.
TEST_F(HistbatchProgramTest, TwoShardsCoverTheFleetOnceAndMergeIntoOneTable) {
  const std::string fleet = dir.File("fleet");
  const std::vector<testing::FleetFile> files = testing::MakeMixedFleet(fleet);
  std::set<std::string> expected;
  for (const testing::FleetFile& f : files) {
    if (ExtensionOf(f.relative) != ".txt") expected.insert(f.relative);
  }
  const std::string s0 = dir.File("shard 0"), s1 = dir.File("shard 1"), all = dir.File("all");
  auto a = Start({"--out", s0, "--shard", "0/2", fleet}, dir.File("s0.log"));
  auto b = Start({"--out", s1, "--shard", "1/2", fleet}, dir.File("s1.log"));
  EXPECT_EQ(Finish(*a), kBatchFailed);
  EXPECT_EQ(Finish(*b), kBatchFailed);
  std::set<std::string> covered;
  size_t total = 0;
  for (const std::string& shard : {s0, s1}) {
    const std::vector<Row> rows = ParseSummaryJson(ReadFileBytes(shard + "/summary.json"));
    EXPECT_FALSE(rows.empty()) << shard;
    for (const Row& r : rows) covered.insert(r.source);
    total += rows.size();
  }
  EXPECT_EQ(covered, expected);
  EXPECT_EQ(total, expected.size());

  auto merge = Start({"--merge", "--out", all, s0, s1}, dir.File("merge.log"));
  EXPECT_EQ(Finish(*merge), kBatchFailed) << ReadFileBytes(dir.File("merge.log"));
  const std::vector<Row> merged = ParseSummaryJson(ReadFileBytes(all + "/summary.json"));
  ASSERT_EQ(merged.size(), expected.size());
  size_t exports = 0;
  for (const Row& r : merged) {
    SCOPED_TRACE(r.source);
    for (const std::string* output : {&r.exportPath, &r.reportPath, &r.logPath}) {
      if (output->empty()) continue;
      EXPECT_EQ(output->rfind("../shard ", 0), 0u) << *output;
      EXPECT_TRUE(env.FileExists(all + "/" + *output)) << *output;
    }
    exports += !r.exportPath.empty();
  }
  EXPECT_GE(exports, 5u);
  EXPECT_TRUE(env.FileExists(all + "/summary.csv"));
  EXPECT_TRUE(env.FileExists(all + "/summary.html"));
}

}  // namespace
}  // namespace histconv::batch
