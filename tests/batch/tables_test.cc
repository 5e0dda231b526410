// The pieces of histbatch that take texts in or give them out: its command line, the table
// of outcomes in its two files, the journal's lines, the shards' hash, the way between two
// output folders, the console's lines and its exit code.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "batch/batch_console.h"
#include "batch/journal.h"
#include "batch/merge.h"
#include "batch/options.h"
#include "batch/row.h"
#include "batch/shard.h"
#include "batch/summary_csv.h"
#include "batch/summary_json.h"
#include "common/error.h"
#include "common/exit_codes.h"
#include "support/file_bytes.h"
#include "support/test_env.h"

namespace histconv::batch {
namespace {

Row FullRow() {
  Row r;
  r.source = "Куст 12/скв; 345 \"б\".htr";
  r.sourceArgument = "/data/fleet";
  r.size = 123456;
  r.mtime = "2026-12-30T08:15:00";
  r.outcome = Outcome::kDamaged;
  r.exitCode = 1;
  r.meaning = "преобразовано, но часть истории не прочитана";
  r.cause = "История прочитана не полностью: H.parhist: ...";
  r.records = 200;
  r.firstTime = "2016.10.25 00:00:00";
  r.lastTime = "2016.10.26 23:59:30";
  r.well = 345;
  r.cluster = 12;
  r.field = 7;
  r.damaged = true;
  r.seconds = 0.4215;
  r.exportPath = "Куст 12/2016.10.26_23-59-30_ЗАРЕЛ_7-12-345.xml";
  r.reportPath = "Куст 12/скв; 345 \"б\".htr.report.txt";
  r.logPath = "Куст 12/скв; 345 \"б\".htr.log";
  return r;
}

TEST(BatchOptions, EveryOptionAndEveryMistake) {
  const Options o = ParseOptions({"--out", "o", "a", "--jobs", "3", "--timeout", "90m", "-dt",
                                  "2016.10.25_00-00-00", "--save_his", "--from", "-", "--force",
                                  "--shard", "1/4", "--", "--help", "-x.htr"});
  EXPECT_EQ(o.out, "o");
  EXPECT_EQ(o.sources, (std::vector<std::string>{"a", "--help", "-x.htr"}));
  EXPECT_EQ(o.jobs, 3u);
  EXPECT_EQ(o.timeoutMs, 90 * 60 * 1000);
  EXPECT_EQ(o.passed, (std::vector<std::string>{"-dt", "2016.10.25_00-00-00", "--save_his"}));
  EXPECT_EQ(o.lists, std::vector<std::string>{"-"});
  EXPECT_TRUE(o.force);
  ASSERT_TRUE(o.shard);
  EXPECT_EQ(o.shard->index, 1u);
  EXPECT_EQ(o.shard->count, 4u);
  EXPECT_FALSE(o.help);
  EXPECT_TRUE(ParseOptions({"x", "--help"}).help);   // no --out needed then
  EXPECT_EQ(ParseOptions({"--out", "o", "a"}).timeoutMs, 2 * 3600 * 1000);
  EXPECT_TRUE(ParseOptions({"--merge", "--out", "all", "s0", "s1"}).merge);

  struct Bad {
    std::vector<std::string> args;
    const char* says;
  };
  const Bad bad[] = {
      {{"a"}, "--out"},
      {{"--out", "o"}, "источник"},
      {{"--out"}, "нужно значение"},
      {{"--out", "o", "--jobs", "0", "a"}, "от 1 до 1024"},
      {{"--out", "o", "--jobs", "two", "a"}, "от 1 до 1024"},
      {{"--out", "o", "--timeout", "0", "a"}, "90s"},
      {{"--out", "o", "--timeout", "2d", "a"}, "90s"},
      {{"--out", "o", "-enddt", "2014-05-12", "a"}, "ГГГГ.ММ.ДД_чч-мм-сс"},
      {{"--out", "o", "--shard", "4/4", "a"}, "от 0 до N-1"},
      {{"--out", "o", "--shard", "1", "a"}, "K/N"},
      {{"--out", "o", "--verbose", "a"}, "неизвестный параметр --verbose"},
      {{"--merge", "--out", "o"}, "папки --out частей"},
      {{"--merge", "--out", "o", "--shard", "0/2", "s"}, "--merge"},
  };
  for (const Bad& b : bad) {
    try {
      ParseOptions(b.args);
      ADD_FAILURE() << "accepted: " << ::testing::PrintToString(b.args);
    } catch (const Error& e) {
      EXPECT_NE(std::string(e.what()).find(b.says), std::string::npos) << e.what();
    }
  }
}

TEST(BatchOptions, TimeLimits) {
  const std::pair<const char*, std::optional<int64_t>> cases[] = {
      {"90", 90000}, {"90s", 90000}, {"30m", 1800000}, {"2h", 7200000}, {"8784h", 8784LL * 3600000},
      {"8785h", std::nullopt}, {"0s", std::nullopt}, {"-5", std::nullopt}, {"h", std::nullopt},
      {"1.5h", std::nullopt}, {"", std::nullopt}};
  for (const auto& [text, ms] : cases) EXPECT_EQ(ParseTimeoutMs(text), ms) << text;
}

// Excel in a Russian locale opens it as it is: the byte-order mark, ";", the decimal comma,
// CR LF, times as dd.MM.yyyy; a field with ";" or a quote is quoted, one that would read as a
// formula is kept as text.
TEST(SummaryCsv, OpensInARussianSpreadsheet) {
  Row r = FullRow();
  Row failed;
  failed.source = "=HYPERLINK(\"x\").htr";
  failed.sourceArgument = "-dir";
  failed.outcome = Outcome::kNotConverted;
  const std::string csv = SummaryCsvText({r, failed});
  ASSERT_EQ(csv.rfind("\xEF\xBB\xBFИсточник;Папка источника;", 0), 0u);
  const size_t firstEnd = csv.find("\r\n");
  const std::string line = csv.substr(firstEnd + 2, csv.find("\r\n", firstEnd + 2) - firstEnd - 2);
  EXPECT_EQ(line,
            "\"Куст 12/скв; 345 \"\"б\"\".htr\";/data/fleet;123456;30.12.2026 08:15:00;"
            "история повреждена;1;преобразовано, но часть истории не прочитана;"
            "История прочитана не полностью: H.parhist: ...;200;25.10.2016 00:00:00;"
            "26.10.2016 23:59:30;345;12;7;да;0,42;Куст 12/2016.10.26_23-59-30_ЗАРЕЛ_7-12-345.xml;"
            "\"Куст 12/скв; 345 \"\"б\"\".htr.report.txt\";\"Куст 12/скв; 345 \"\"б\"\".htr.log\"");
  EXPECT_NE(csv.find("\r\n\"'=HYPERLINK(\"\"x\"\").htr\";'-dir;0;;не преобразован;;"), std::string::npos) << csv;
  EXPECT_EQ(csv.substr(csv.size() - 2), "\r\n");
  size_t lines = 0;
  for (size_t p = 0; (p = csv.find("\r\n", p)) != std::string::npos; p += 2) ++lines;
  EXPECT_EQ(lines, 3u);
}

// A row goes into summary.json and comes back the same; what is not known is null; text
// that is not UTF-8 is written all the same.
TEST(SummaryJson, RowsGoAndComeBack) {
  Row unknown;
  unknown.source = "a.htr";
  unknown.outcome = Outcome::kTimeout;
  Row odd = unknown;
  odd.cause = std::string("bad \xFF byte");
  const std::string text = SummaryJsonText({FullRow(), unknown, odd}, "2027-01-04T10:00:00");
  const Json j = Json::parse(text);
  EXPECT_EQ(j["version"], 1);
  EXPECT_EQ(j["generated"], "2027-01-04T10:00:00");
  EXPECT_TRUE(j["rows"][1]["exitCode"].is_null());
  EXPECT_TRUE(j["rows"][1]["outputs"]["export"].is_null());
  EXPECT_EQ(j["rows"][0]["outcome"], "damaged");
  EXPECT_EQ(j["rows"][0]["seconds"], 0.422);
  const std::vector<Row> back = ParseSummaryJson(text);
  ASSERT_EQ(back.size(), 3u);
  Row expected = FullRow();
  expected.seconds = 0.422;
  EXPECT_EQ(back[0], expected);
  EXPECT_EQ(back[1], unknown);
  EXPECT_EQ(back[2].cause, "bad \xEF\xBF\xBD byte");
  for (const char* garbage : {"", "[]", "{\"rows\": 5}", "{\"rows\": [1, {\"source\": \"x\"}]"}) {
    EXPECT_THROW(ParseSummaryJson(garbage), Error) << garbage;
  }
  // Rows without a source or a known outcome are passed over.
  EXPECT_TRUE(ParseSummaryJson("{\"rows\": [1, {\"source\": \"x\"}, {\"outcome\": \"done\"}]}").empty());
}

// The journal keeps the last line of each source and every output any line names; a line
// cut short is passed over, and the next line still starts on its own.
TEST(Journal, LastLinesCountAndACutLineIsPassedOver) {
  Env& env = Env::Default();
  testing::TempDir dir;
  Row first = FullRow();
  first.outcome = Outcome::kFailed;
  first.exportPath.clear();
  Row second = FullRow();
  {
    Journal journal(env, dir.path());
    EXPECT_TRUE(journal.Entries().empty());
    journal.Append({first, "/data/fleet/a.htr", 5, {"-dt", "x"}});
    journal.Append({second, "/data/fleet/a.htr", 6, {}});
  }
  const std::string path = dir.File(kJournalName);
  std::string bytes = testing::ReadFileBytes(path);
  testing::WriteFileBytes(path, bytes + bytes.substr(0, bytes.size() / 3));   // a torn line
  Row other = FullRow();
  other.source = "b.htr";
  other.logPath = "b.htr.log";
  {
    Journal journal(env, dir.path());
    ASSERT_EQ(journal.Entries().size(), 1u);
    const JournalEntry& e = journal.Entries().at(second.source);
    EXPECT_EQ(e.row, [&] { Row r = second; r.seconds = 0.422; return r; }());
    EXPECT_EQ(e.path, "/data/fleet/a.htr");
    EXPECT_EQ(e.mtimeNs, 6);
    EXPECT_TRUE(e.options.empty());
    EXPECT_TRUE(journal.MadeByBatch(second.exportPath));
    EXPECT_TRUE(journal.MadeByBatch(first.logPath));
    EXPECT_FALSE(journal.MadeByBatch("b.htr.log"));
    journal.Append({other, "/data/fleet/b.htr", 7, {}});
    EXPECT_TRUE(journal.MadeByBatch("b.htr.log"));
  }
  Journal again(env, dir.path());
  EXPECT_EQ(again.Entries().size(), 2u);
  EXPECT_EQ(again.Entries().at("b.htr").mtimeNs, 7);
}

// FNV-1a 64 over the UTF-8 bytes: the published values, and every path in exactly one part.
TEST(Shard, StableHashPutsEveryPathInOnePart) {
  EXPECT_EQ(PathHash(""), 0xcbf29ce484222325ULL);
  EXPECT_EQ(PathHash("a"), 0xaf63dc4c8601ec8cULL);
  EXPECT_EQ(PathHash("foobar"), 0x85944171f73967e8ULL);
  for (const char* path : {"a.htr", "Куст 12/скв 345.htr", "x/y/z.his"}) {
    int parts = 0;
    for (uint64_t k = 0; k < 3; ++k) parts += InShard(path, Shard{k, 3}) ? 1 : 0;
    EXPECT_EQ(parts, 1) << path;
    EXPECT_TRUE(InShard(path, Shard{0, 1}));
  }
}

TEST(Merge, WaysBetweenOutputFolders) {
  const std::pair<std::pair<const char*, const char*>, const char*> cases[] = {
      {{"/shared/all", "/shared/shard-0"}, "../shard-0"},
      {{"/shared/all", "/shared/all/part"}, "part"},
      {{"/shared/all", "/shared/all"}, ""},
      {{"/a/b/c", "/x"}, "../../../x"},
      {{"C:\\out\\all", "C:\\out\\s1"}, "../s1"},
      {{"C:\\out", "D:\\s1"}, "D:/s1"},
      {{"\\\\srv\\share\\all", "\\\\srv\\share\\s1"}, "../s1"},
      {{"\\\\srv\\share\\all", "\\\\other\\share\\s1"}, "//other/share/s1"},
  };
  for (const auto& [paths, way] : cases) {
    EXPECT_EQ(RelativeWay(paths.first, paths.second), way) << paths.first << " -> " << paths.second;
  }
}

// The batch's code over its rows, and histconv's code from what a POSIX system passes on.
TEST(BatchExitCodes, FromTheRowsAndFromTheLowBits) {
  const auto rowOf = [](Outcome o, std::optional<int32_t> code) {
    Row r;
    r.outcome = o;
    r.exitCode = code;
    r.damaged = code == 1;
    return r;
  };
  const Row done = rowOf(Outcome::kDone, 0), damaged = rowOf(Outcome::kDamaged, 1),
            failed = rowOf(Outcome::kFailed, -4), timeout = rowOf(Outcome::kTimeout, std::nullopt),
            skipped = rowOf(Outcome::kSkipped, 0), skippedDamaged = rowOf(Outcome::kSkipped, 1),
            other = rowOf(Outcome::kNotConverted, std::nullopt);
  const std::pair<std::vector<Row>, int> cases[] = {
      {{}, kBatchDone},
      {{done, skipped}, kBatchDone},
      {{done, damaged}, kBatchDamaged},
      {{skippedDamaged, done}, kBatchDamaged},
      {{damaged, failed}, kBatchFailed},
      {{done, timeout}, kBatchFailed},
      {{done, other}, kBatchFailed},
  };
  for (const auto& [rows, code] : cases) EXPECT_EQ(BatchExitCode(rows), code);
  for (const auto& [passed, code] :
       std::vector<std::pair<int32_t, int32_t>>{{0, 0}, {1, 1}, {243, -13}, {252, -4}, {-4, -4},
                                                {255, -1}, {250, 250}, {5, 5}}) {
    EXPECT_EQ(HistconvCode(passed), code) << passed;
  }
}

TEST(BatchConsole, ProgressAndClosingTable) {
  EXPECT_EQ(ProgressText(0, 120, 0, 0), "Файлы: 0 из 120, сбоев 0");
  EXPECT_EQ(ProgressText(5, 120, 1, 5), "Файлы: 5 из 120, сбоев 1");
  EXPECT_EQ(ProgressText(40, 120, 2, 60), "Файлы: 40 из 120, сбоев 2, 40 файлов/мин, осталось 2:00");
  EXPECT_EQ(ProgressText(120, 120, 2, 180), "Файлы: 120 из 120, сбоев 2, 40 файлов/мин");

  Row done, failed4, failed7, crash;
  done.outcome = Outcome::kDone;
  failed4.outcome = failed7.outcome = crash.outcome = Outcome::kFailed;
  failed4.exitCode = -4;
  failed4.meaning = "не распаковывается";
  failed7.exitCode = -7;
  failed7.meaning = "не читается";
  crash.meaning = "аварийно";
  const std::vector<std::string> table = OutcomeTable({done, failed7, failed4, done, failed4, crash});
  EXPECT_EQ(table, (std::vector<std::string>{
                       "Итог: файлов 6",
                       "  готово                   2",
                       "  сбой                     4",
                       "    без кода histconv      1",
                       "    -7 не читается         1",
                       "    -4 не распаковывается  2",
                   }));
}

}  // namespace
}  // namespace histconv::batch
