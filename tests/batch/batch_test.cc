// histbatch over folders of histories, in this process: the built histconv (or the tests'
// child program standing in for it) converts each file, and what the batch leaves in its
// output folder is held against single histconv runs.
#include "batch/batch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "batch/journal.h"
#include "batch/main.h"
#include "batch/options.h"
#include "batch/row.h"
#include "batch/shard.h"
#include "batch/summary_json.h"
#include "common/exit_codes.h"
#include "support/file_bytes.h"
#include "support/fleet_fixture.h"
#include "support/system_view.h"
#include "support/test_env.h"
#include "text/path_text.h"

namespace histconv::batch {
namespace {

using testing::ReadFileBytes;
using testing::WriteFileBytes;

size_t Objects(const std::string& xml) {
  size_t n = 0;
  for (size_t p = 0; (p = xml.find("<object", p)) != std::string::npos; ++p) ++n;
  return n;
}

// Every file below a folder (its own .histbatch folder left out), "/" separators, in order.
std::vector<std::string> FilesBelow(Env& env, const std::string& folder, const std::string& prefix = "") {
  std::vector<std::string> files;
  for (const std::string& name : env.ListFiles(folder)) files.push_back(prefix + name);
  for (const std::string& name : env.ListFolders(folder)) {
    if (name == ".histbatch") continue;
    for (const std::string& f : FilesBelow(env, folder + "/" + name, prefix + name + "/")) files.push_back(f);
  }
  std::sort(files.begin(), files.end());
  return files;
}

// The part of two that a path falls in.
uint64_t InShardOf(const std::string& relative) { return PathHash(relative) % 2; }

// The current folder, which relative sources are read from.
std::string CurrentFolder() {
  const std::u8string text = std::filesystem::current_path().u8string();
  return std::string(text.begin(), text.end());
}
void ChangeFolder(const std::string& folder) {
  std::filesystem::current_path(std::filesystem::path(std::u8string(folder.begin(), folder.end())));
}

struct Single {
  int32_t code = 0;
  std::string xmlName, xml, report;
};

class BatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The children's workspaces go where the test can look for them.
    temp_ = dir.File("tmp");
    env.MakeDirs(temp_);
    for (const char* name : {"TMPDIR", "TMP", "TEMP"}) saved_.push_back({name, testing::SetProcessVariable(name, temp_)});
  }
  void TearDown() override {
    for (const auto& [name, value] : saved_) testing::SetProcessVariable(name, value);
  }

  std::string out() const { return dir.File("out"); }

  // histbatch as its command runs it, with the interrupt kept for the test.
  BatchEnd Run(const std::vector<std::string>& args, Env* with = nullptr,
               const std::string& program = HISTCONV_BINARY) {
    env.console.clear();
    env.error_lines.clear();
    return BatchMain(with ? *with : env, args, program, [this](std::function<void()> f) { interrupt_ = f; });
  }

  std::vector<Row> Rows(const std::string& folder = "") const {
    return ParseSummaryJson(ReadFileBytes((folder.empty() ? out() : folder) + "/summary.json"));
  }
  std::map<std::string, Row> RowsBySource(const std::string& folder = "") const {
    std::map<std::string, Row> rows;
    for (Row& r : Rows(folder)) rows[r.source] = std::move(r);
    return rows;
  }
  std::vector<std::string> JournalLines() const {
    std::vector<std::string> lines;
    const std::string text = ReadFileBytes(out() + "/" + kJournalName);
    for (size_t start = 0; start < text.size();) {
      const size_t end = text.find('\n', start);
      lines.push_back(text.substr(start, end - start));
      start = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
  }

  // A single histconv run on the file, as a user runs it: -out FOLDER/, -rept FOLDER/<name>.report.txt.
  Single SingleRun(const std::string& source, const std::string& folder) {
    env.MakeDirs(folder);
    const std::string report = folder + "/" + FileNamePart(source) + ".report.txt";
    auto child = Env::Default().StartProcess(
        {HISTCONV_BINARY, {"-src", source, "-out", folder + "/", "-rept", report}, dir.File("single.log"), {}});
    Single s;
    s.code = HistconvCode(child->Wait(-1)->code.value_or(-999));
    for (const std::string& name : env.ListFiles(folder)) {
      if (ExtensionOf(name) == ".xml") {
        s.xmlName = name;
        s.xml = ReadFileBytes(folder + "/" + name);
      }
    }
    s.report = ReadFileBytes(report);
    return s;
  }

  void ExpectNothingLeft() {
    EXPECT_FALSE(env.DirExists(out() + "/.histbatch/work"));
    EXPECT_FALSE(env.FileExists(out() + "/.histbatch/lock"));
    for (const std::string& name : env.ListFolders(temp_)) {
      EXPECT_NE(name.rfind("temp_histconv_", 0), 0u) << "a workspace stayed: " << name;
    }
  }

  testing::TempDir dir;
  testing::TestEnv env;
  std::function<void()> interrupt_;
  std::string temp_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// Over a mixed fleet: each history's row has the exit code and the meaning of a single
// histconv run on it, and its export XML and report are byte for byte that run's; a failed
// file leaves its log and no export; a name in capitals is listed as not converted, another
// file not at all; the outputs mirror the folders; nothing of the batch's work is left.
TEST_F(BatchTest, RowsAndOutputsAreThoseOfSingleRuns) {
  const std::string fleet = dir.File("fleet");
  const std::vector<testing::FleetFile> files = testing::MakeMixedFleet(fleet);
  const BatchEnd end = Run({"--out", out(), "--jobs", "3", fleet});
  EXPECT_FALSE(end.interrupted);
  EXPECT_EQ(end.code, kBatchFailed);
  std::map<std::string, Row> rows = RowsBySource();
  size_t exports = 0;
  for (size_t i = 0; i < files.size(); ++i) {
    const testing::FleetFile& f = files[i];
    SCOPED_TRACE(f.what);
    if (ExtensionOf(f.relative) == ".txt") {
      EXPECT_EQ(rows.count(f.relative), 0u);
      continue;
    }
    ASSERT_EQ(rows.count(f.relative), 1u);
    const Row& row = rows[f.relative];
    EXPECT_EQ(row.sourceArgument, fleet);
    if (!f.history) {
      EXPECT_EQ(row.outcome, Outcome::kNotConverted);
      EXPECT_EQ(row.exitCode, std::nullopt);
      EXPECT_NE(row.cause.find("только регистром букв"), std::string::npos) << row.cause;
      continue;
    }
    const Single single = SingleRun(fleet + "/" + f.relative, dir.File("single/" + std::to_string(i)));
    EXPECT_EQ(row.exitCode, single.code);
    EXPECT_EQ(row.meaning, ExitCodeMeaning(single.code).value_or("?"));
    const std::string folder = FolderPart(f.relative);
    const std::string below = folder.empty() ? "" : folder + "/";
    EXPECT_EQ(row.logPath, below + FileNamePart(f.relative) + ".log");
    const std::string log = ReadFileBytes(out() + "/" + row.logPath);
    EXPECT_FALSE(log.empty());
    if (single.code == 0 || single.code == 1) {
      EXPECT_EQ(row.outcome, single.code == 0 ? Outcome::kDone : Outcome::kDamaged);
      EXPECT_EQ(row.damaged, single.code == 1);
      ASSERT_FALSE(single.xmlName.empty());
      EXPECT_EQ(row.exportPath, below + single.xmlName);
      EXPECT_EQ(ReadFileBytes(out() + "/" + row.exportPath), single.xml);
      EXPECT_EQ(row.reportPath, below + FileNamePart(f.relative) + ".report.txt");
      EXPECT_EQ(ReadFileBytes(out() + "/" + row.reportPath), single.report);
      EXPECT_EQ(row.records, Objects(single.xml));
      EXPECT_FALSE(row.lastTime.empty());
      ++exports;
    } else {
      EXPECT_EQ(row.outcome, Outcome::kFailed);
      EXPECT_EQ(row.exportPath, "");
      EXPECT_EQ(row.reportPath, "");
      ASSERT_FALSE(row.cause.empty());
      EXPECT_NE(log.find(row.cause), std::string::npos) << row.cause;
    }
  }
  size_t xmlFiles = 0;
  for (const std::string& file : FilesBelow(env, out())) xmlFiles += ExtensionOf(file) == ".xml";
  EXPECT_EQ(xmlFiles, exports);
  EXPECT_GE(exports, 5u);
  const std::string csv = ReadFileBytes(out() + "/summary.csv");
  EXPECT_EQ(csv.rfind("\xEF\xBB\xBF", 0), 0u);
  size_t lines = 0;
  for (size_t p = 0; (p = csv.find("\r\n", p)) != std::string::npos; p += 2) ++lines;
  EXPECT_EQ(lines, rows.size() + 1);
  EXPECT_TRUE(env.FileExists(out() + "/summary.html"));
  // histconv was given its arguments one by one, the source's path whole.
  ASSERT_FALSE(env.started.empty());
  const ProcessStart& first = env.started.front();
  EXPECT_EQ(first.program, HISTCONV_BINARY);
  ASSERT_EQ(first.arguments.size(), 6u);
  EXPECT_EQ(first.arguments[0], "-src");
  EXPECT_EQ(first.arguments[2], "-out");
  EXPECT_TRUE(IsSeparator(first.arguments[3].back()));
  EXPECT_EQ(first.arguments[4], "-rept");
  ExpectNothingLeft();
}

// A second run skips what the first converted; a changed source, a lost output, other
// arguments or --force convert again; a file in an output's place that this batch did not
// make is never replaced without --force.
TEST_F(BatchTest, ResumeSkipsWhatIsDoneAndNeverReplacesOthersFiles) {
  const std::string fleet = dir.File("fleet");
  env.MakeDirs(fleet);
  const std::string his = ReadFileBytes(std::string(HISTCONV_SOURCE_DIR) + "/examples/sample.his");
  const std::string htr = ReadFileBytes(std::string(HISTCONV_SOURCE_DIR) + "/examples/sample.htr");
  WriteFileBytes(fleet + "/a.his", his);
  testing::MakeGeneratedArchive(fleet + "/b.htr", 7, "2019.01.01 00:00:00");
  WriteFileBytes(fleet + "/sample.htr", htr);
  const std::vector<std::string> args = {"--out", out(), fleet};
  ASSERT_EQ(Run(args).code, kBatchDone);
  EXPECT_EQ(JournalLines().size(), 3u);

  struct Step {
    const char* what;
    std::function<void()> change;
    std::vector<std::string> extra;   // arguments
    std::vector<std::string> converted;
  };
  const std::string report = out() + "/a.his.report.txt";
  const Step steps[] = {
      {"nothing changed", [] {}, {}, {}},
      {"a source written again", [&] { testing::MakeGeneratedArchive(fleet + "/b.htr", 8, "2019.02.01 00:00:00"); }, {}, {"b.htr"}},
      {"an output lost", [&] { env.RemoveFile(report); }, {}, {"a.his"}},
      {"other arguments", [] {}, {"-enddt", "2016.10.26_00-00-00"}, {"a.his", "b.htr", "sample.htr"}},
      {"--force", [] {}, {"--force"}, {"a.his", "b.htr", "sample.htr"}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.change();
    // A source's time may change by less than the file system tells apart.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const size_t before = JournalLines().size();
    std::vector<std::string> a = args;
    a.insert(a.begin(), step.extra.begin(), step.extra.end());
    ASSERT_EQ(Run(a).code, kBatchDone) << env.ConsoleText();
    std::vector<std::string> converted;
    for (const Row& r : Rows()) {
      if (r.outcome != Outcome::kSkipped) converted.push_back(r.source);
      else EXPECT_EQ(r.exitCode, 0);
    }
    EXPECT_EQ(converted, step.converted);
    EXPECT_EQ(JournalLines().size(), before + step.converted.size());
    const size_t skipped = 3 - step.converted.size();
    const bool told = env.ConsoleText().find("Пропущено уже преобразованных из тех же файлов: " +
                                             std::to_string(skipped)) != std::string::npos;
    EXPECT_EQ(told, skipped > 0) << env.ConsoleText();
  }

  // A new source whose report name holds a file of somebody else's.
  WriteFileBytes(fleet + "/c.his", his);
  WriteFileBytes(out() + "/c.his.report.txt", "чужой отчёт");
  EXPECT_EQ(Run(args).code, kBatchFailed);
  Row c = RowsBySource()["c.his"];
  EXPECT_EQ(c.outcome, Outcome::kFailed);
  EXPECT_EQ(c.exitCode, 0);
  EXPECT_NE(c.cause.find("сделала не эта обработка"), std::string::npos) << c.cause;
  EXPECT_EQ(c.reportPath, "");
  EXPECT_EQ(ReadFileBytes(out() + "/c.his.report.txt"), "чужой отчёт");
  EXPECT_EQ(Run({"--force", "--out", out(), fleet + "/c.his"}).code, kBatchDone);
  EXPECT_NE(ReadFileBytes(out() + "/c.his.report.txt"), "чужой отчёт");
  ExpectNothingLeft();
}

// The folder layouts and arguments that a batch meets: what it says, how it ends, which rows.
TEST_F(BatchTest, LayoutsOfSourcesAndTheirEndings) {
  const std::string his = ReadFileBytes(std::string(HISTCONV_SOURCE_DIR) + "/examples/sample.his");
  struct Layout {
    const char* what;
    std::vector<std::pair<std::string, std::string>> files;   // below the case's folder
    std::vector<std::string> args;                            // "@" stands for the case's folder
    int code;
    std::string says;                                         // in the console or the error line
    std::vector<std::string> rows;                            // sources, in order; "x=" for outcomes
  };
  const std::string sample = "H";   // a file holding the sample database
  const Layout layouts[] = {
      {"an empty folder", {}, {"@/src"}, kBatchNotRun, "нет файлов .htr и .his", {}},
      {"no histories", {{"src/notes.txt", "x"}, {"src/a/b.xml", "x"}}, {"@/src"}, kBatchNotRun,
       "нет файлов .htr и .his", {}},
      {"a missing source", {{"src/a.his", sample}}, {"@/src", "@/nothing"}, kBatchNotRun,
       "нет такого файла или папки", {}},
      {"a text file named as source", {{"src/a.txt", "x"}}, {"@/src/a.txt"}, kBatchNotRun,
       "не файл .htr или .his", {}},
      {"the output folder inside a source", {{"src/a.his", sample}}, {"--out", "@/src/out", "@/src"},
       kBatchNotRun, "лежит внутри источника", {}},
      {"the output folder is the source", {{"src/a.his", sample}}, {"--out", "@/src", "@/src"},
       kBatchNotRun, "лежит внутри источника", {}},
      {"only a name in capitals", {{"src/A.HIS", sample}}, {"@/src"}, kBatchFailed, "",
       {"A.HIS=not-converted"}},
      {"files through more than one argument", {{"src/a.his", sample}, {"src/sub/b.his", sample}},
       {"@/src", "@/src/a.his", "@/src/sub", "@/src"}, kBatchDone,
       "Указаны дважды (через разные источники) и будут преобразованы один раз: 4",
       {"a.his=done", "sub/b.his=done"}},
      {"two sources with the same paths", {{"one/a.his", sample}, {"two/a.his", sample}},
       {"@/one", "@/two"}, kBatchFailed, "", {"a.his=done", "a.his=failed"}},
      {"files by relative paths keep their folders", {{"src/f/a.his", sample}, {"src/g.his", sample}},
       {"src/f/a.his", "./src/./g.his"}, kBatchDone, "", {"src/f/a.his=done", "src/g.his=done"}},
      // Absolute paths keep their names alone: both exports would take one name.
      {"a list with a byte-order mark and CR LF", {{"src/Куст 1/a b.his", sample}, {"src/c.his", sample},
       {"list.txt", "\xEF\xBB\xBF@/src/Куст 1/a b.his\r\n\r\n@/src/c.his\r\n"}},
       {"--jobs", "1", "--from", "@/list.txt"}, kBatchFailed, "уже получен в этой обработке из a b.his",
       {"a b.his=done", "c.his=failed"}},
      {"a summary of someone else's in the output folder", {{"src/a.his", sample}, {"out/summary.csv", "x"}},
       {"@/src"}, kBatchNotRun, "сделанный не histbatch", {}},
      {"a shard that holds nothing", {{"src/a.his", sample}},
       {"--shard", InShardOf("a.his") == 0 ? "1/2" : "0/2", "@/src"}, kBatchDone, "Файлов: 0", {}},
  };
  for (const Layout& layout : layouts) {
    SCOPED_TRACE(layout.what);
    const std::string root = dir.File(std::string("case ") + std::to_string(&layout - layouts));
    env.MakeDirs(root + "/src");
    for (const auto& [name, bytes] : layout.files) {
      env.MakeDirs(FolderPart(root + "/" + name));
      std::string content = bytes;
      for (size_t p; (p = content.find('@')) != std::string::npos;) content.replace(p, 1, root);
      WriteFileBytes(root + "/" + name, bytes == sample ? his : content);
    }
    std::vector<std::string> args;
    bool hasOut = false;
    for (std::string a : layout.args) {
      if (a[0] == '@') a = root + a.substr(1);
      hasOut = hasOut || a == "--out";
      args.push_back(a);
    }
    if (!hasOut) args.insert(args.begin(), {"--out", root + "/out"});
    // Relative sources are given from the case's folder.
    const std::string cwd = CurrentFolder();
    ChangeFolder(root);
    const BatchEnd end = Run(args);
    ChangeFolder(cwd);
    EXPECT_EQ(end.code, layout.code);
    std::string said = env.ConsoleText();
    for (const std::string& line : env.error_lines) said += line + "\n";
    if (env.DirExists(root + "/out")) said += ReadFileBytes(root + "/out/summary.csv");
    EXPECT_NE(said.find(layout.says), std::string::npos) << said;
    if (layout.code == kBatchNotRun) {
      for (const char* folder : {"/out/.histbatch", "/src/out", "/src/.histbatch"}) {
        EXPECT_FALSE(env.DirExists(root + folder)) << "work before the refusal: " << folder;
      }
      continue;
    }
    std::vector<std::string> rows;
    std::string causes;
    for (const Row& r : Rows(root + "/out")) {
      rows.push_back(r.source + "=" + std::string(OutcomeName(r.outcome)));
      causes += r.cause + "\n";
    }
    EXPECT_EQ(rows, layout.rows) << causes;
  }
}

// Files whose first word tells the tests' child program (standing in for histconv) what to do.
void WriteActions(const std::string& folder, const std::vector<std::pair<std::string, std::string>>& files) {
  Env::Default().MakeDirs(folder);
  for (const auto& [name, action] : files) WriteFileBytes(folder + "/" + name, action);
}

// An interrupt ends every child, even one deaf to it; the files they were converting leave
// no line in the journal, no row and nothing in the output folder; the finished ones stay.
TEST_F(BatchTest, AnInterruptRecordsNothingUnfinished) {
  const std::string fleet = dir.File("fleet");
  WriteActions(fleet, {{"a ok.his", "ok"}, {"b ok.his", "ok"}, {"c hang.his", "hang"},
                       {"d hang.htr", "hang"}, {"e stubborn.his", "stubborn"}});
  Batch batch(env, ParseOptions({"--out", out(), "--jobs", "3", fleet}), HISTCONV_TEST_CHILD, 300);
  BatchEnd end;
  std::thread run([&] { end = batch.Run(); });
  for (int i = 0; i < 3000; ++i) {
    size_t started;
    {
      std::lock_guard<std::mutex> lock(env.started_mutex);
      started = env.started.size();
    }
    if (started == 5 && JournalLines().size() == 2) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  batch.Interrupt();
  run.join();
  EXPECT_TRUE(end.interrupted);
  const std::vector<std::string> lines = JournalLines();
  ASSERT_EQ(lines.size(), 2u);
  std::vector<std::string> rows;
  for (const Row& r : Rows()) rows.push_back(r.source);
  EXPECT_EQ(rows, (std::vector<std::string>{"a ok.his", "b ok.his"}));
  EXPECT_EQ(FilesBelow(env, out()), (std::vector<std::string>{"a ok.his.log", "b ok.his.log",
                                                              kJournalName, "summary.csv",
                                                              "summary.html", "summary.json"}));
  EXPECT_NE(env.ConsoleText().find("Обработка прервана"), std::string::npos);
  ExpectNothingLeft();
}

// A child that runs past --timeout is ended (one deaf to the interrupt, killed) and its row
// says so; the batch goes on and ends with 2.
TEST_F(BatchTest, AHangingChildIsEndedByTheTimeLimit) {
  const std::string fleet = dir.File("fleet");
  WriteActions(fleet, {{"a ok.his", "ok"}, {"b hang.htr", "hang"}, {"c stubborn.his", "stubborn"}});
  Batch batch(env, ParseOptions({"--out", out(), "--jobs", "3", "--timeout", "1", fleet}),
              HISTCONV_TEST_CHILD, 300);
  const BatchEnd end = batch.Run();
  EXPECT_FALSE(end.interrupted);
  EXPECT_EQ(end.code, kBatchFailed);
  std::map<std::string, Row> rows = RowsBySource();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows["a ok.his"].outcome, Outcome::kDone);
  for (const char* hung : {"b hang.htr", "c stubborn.his"}) {
    const Row& r = rows[hung];
    EXPECT_EQ(r.outcome, Outcome::kTimeout) << hung;
    EXPECT_EQ(r.exitCode, std::nullopt);
    EXPECT_NE(r.cause.find("за 1 с (--timeout)"), std::string::npos) << r.cause;
    EXPECT_EQ(r.logPath, std::string(hung) + ".log");
  }
  EXPECT_EQ(JournalLines().size(), 3u);
  EXPECT_NE(env.ConsoleText().find("превышено время: b hang.htr"), std::string::npos) << env.ConsoleText();
  ExpectNothingLeft();
}

// The disk fills while a file's outputs are put in place: its row says so, no new file
// starts (their rows say why), the journal reads whole, and the next run completes the set.
TEST_F(BatchTest, AFullDiskStopsNewFilesAndTheNextRunCompletesTheSet) {
  class FullDisk : public testing::TestEnv {
   public:
    void MoveFileNoReplace(const std::string& from, const std::string& to) override {
      if (moves++ >= allowed) {
        throw FileError::FromErrno("не удается переместить " + from + " в " + to, ENOSPC);
      }
      TestEnv::MoveFileNoReplace(from, to);
    }
    int allowed = 4;   // the first file's three outputs and one of the second's
    int moves = 0;
  };
  const std::string fleet = dir.File("fleet");
  const std::string his = ReadFileBytes(std::string(HISTCONV_SOURCE_DIR) + "/examples/sample.his");
  for (const char* folder : {"a", "b", "c", "d"}) {
    env.MakeDirs(fleet + "/" + folder);
    WriteFileBytes(fleet + "/" + folder + "/x.his", his);
  }
  FullDisk full;
  const BatchEnd end = Run({"--out", out(), "--jobs", "1", fleet}, &full);
  EXPECT_EQ(end.code, kBatchFailed);
  std::map<std::string, Row> rows = RowsBySource();
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows["a/x.his"].outcome, Outcome::kDone);
  EXPECT_EQ(rows["b/x.his"].outcome, Outcome::kFailed);
  EXPECT_NE(rows["b/x.his"].cause.find("на диске нет свободного места"), std::string::npos) << rows["b/x.his"].cause;
  for (const char* later : {"c/x.his", "d/x.his"}) {
    EXPECT_EQ(rows[later].outcome, Outcome::kFailed);
    EXPECT_EQ(rows[later].exitCode, std::nullopt);
    EXPECT_NE(rows[later].cause.find("не начат"), std::string::npos) << rows[later].cause;
  }
  EXPECT_NE(full.ConsoleText().find("На диске нет свободного места: новые файлы не начинаются"),
            std::string::npos) << full.ConsoleText();
  {
    Journal journal(env, out());
    ASSERT_EQ(journal.Entries().size(), 2u);
    EXPECT_EQ(journal.Entries().at("b/x.his").row.outcome, Outcome::kFailed);
  }
  for (const std::string& line : JournalLines()) EXPECT_TRUE(Json::accept(line)) << line;

  EXPECT_EQ(Run({"--out", out(), fleet}).code, kBatchDone);
  std::vector<std::string> outcomes;
  for (const Row& r : Rows()) outcomes.push_back(r.source + "=" + std::string(OutcomeName(r.outcome)));
  EXPECT_EQ(outcomes, (std::vector<std::string>{"a/x.his=skipped", "b/x.his=done", "c/x.his=done",
                                                "d/x.his=done"}));
  ExpectNothingLeft();
}

}  // namespace
}  // namespace histconv::batch
