// A run that keeps no database exports the parameter history straight from its file; the
// same run through the history database must end byte for byte alike: the exit code, the
// console, the error output, message boxes and trace, the export XML and the report, and
// whatever the run leaves behind. Every history below runs through both roads, packed with
// the dictionary first (as the generator writes) and last (as 7-Zip orders a station's
// archive by extension).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "cli/pipeline.h"
#include "cli/real_stages.h"
#include "histgen/archive_writer.h"
#include "histgen/generate.h"
#include "support/file_bytes.h"
#include "support/run_outcome.h"
#include "support/test_env.h"

namespace histconv {
namespace {

namespace fs = std::filesystem;

// These sizes must agree with what Pack asks of the generator, because the histories below patch
// records by offset. A record takes 4 * (12 + 6) = 72 bytes; the patches rely on its number
// standing in bytes 0 to 3 and its time stamp in bytes 4 to 7.
constexpr int kParams = 12;
constexpr int kRecords = 3000;   // one a minute from 2016.10.25 00:00:00 to 2016.10.27 01:59:00
constexpr int kRecordBytes = 4 * (kParams + 6);

using testing::ReadFileBytes;

// Overwrites bytes in place: opening for both reading and writing keeps the rest of the file,
// where writing alone would empty it. The file must already exist.
void Patch(const std::string& path, uint64_t offset, const std::string& bytes) {
  std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
  f.seekp(static_cast<std::streamoff>(offset));
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Lowest byte first. The shifts work on the unsigned value, so negative numbers come out in two's
// complement: -7 gives F9 FF FF FF.
std::string Le32(int32_t v) {
  const auto u = static_cast<uint32_t>(v);
  return {static_cast<char>(u), static_cast<char>(u >> 8), static_cast<char>(u >> 16),
          static_cast<char>(u >> 24)};
}

// The workspace name ends in characters that differ from run to run, so two equal runs would print
// different paths. With the ending replaced by "*", their texts can be compared byte for byte.
std::string Unnamed(const std::string& text) {
  static const std::regex workspace("temp_histconv_[A-Za-z0-9]+");
  return std::regex_replace(text, workspace, "temp_histconv_*");
}

// Counts the openings of the parameter history once the export has begun: only the direct
// road reads it then.
class RunEnv : public testing::TempFolderEnv {
 public:
  using TempFolderEnv::TempFolderEnv;
  StdioFile OpenFileForRead(const std::string& path) override {
    // The length check comes first because size() - 8 would wrap around on a shorter path and make
    // substr throw. Openings before the export line reaches the console belong to both roads and
    // stay uncounted.
    if (path.size() > 8 && path.substr(path.size() - 8) == ".parhist" &&
        ConsoleText().find("\nСоздание файла Ormelia.Xml...") != std::string::npos) {
      ++parhistOpens;
    }
    return TestEnv::OpenFileForRead(path);
  }
  int parhistOpens = 0;
};

// The count stands apart from the shared outcome because it is the one result in which the two
// roads are meant to differ.
struct Outcome : testing::RunOutcome {
  int parhistOpens = 0;
};

enum class Layout { kDictionaryFirst, kDictionaryLast };

// A variation of the generated history. The first function adjusts the generator's options before
// anything is written, the second edits the finished files before they are packed; either may be
// null.
struct History {
  const char* what;
  std::function<void(histgen::Options&)> options;
  std::function<void(const histgen::Output&)> change;
};

struct Case {
  // A reference, so the histories must outlive the table of cases; both are locals of the same
  // test.
  const History& history;
  std::vector<std::string> window;   // the window's arguments
  int code;
  bool direct;                       // whether the direct road reads the file itself
};

class DirectExportTest : public ::testing::Test {
 protected:
  // Builds the archive anew in a cleared folder, so no edit of an earlier case carries over. Both
  // roads of a case then run on this one archive.
  std::string Pack(const History& h, Layout layout) {
    const std::string folder = dir.File("gen");
    fs::remove_all(folder);
    histgen::Options o;
    o.records = kRecords;
    o.params = kParams;
    o.settings = 10;
    o.seed = 5;
    // Comes after the defaults, so a history can override any of them.
    if (h.options) h.options(o);
    const histgen::Output out = histgen::Generate(o, folder, "H");
    if (h.change) h.change(out);
    std::vector<histgen::ArchiveEntry> files;
    std::vector<std::string> paths = {out.xml, out.parhist, out.sethist};
    if (!out.erhist.empty()) paths.push_back(out.erhist);
    // Moves the dictionary from the front to the back and keeps the order of the others: xml,
    // parhist, sethist becomes parhist, sethist, xml.
    if (layout == Layout::kDictionaryLast) std::rotate(paths.begin(), paths.begin() + 1, paths.end());
    for (const std::string& path : paths) {
      // A history may have removed one of its files; the archive is then packed without it.
      if (fs::exists(path)) files.push_back({fs::path(path).filename().string(), path});
    }
    const std::string inner = folder + "/H";
    histgen::WriteArchive(inner, files, histgen::ArchiveFormat::k7z, -1, 0);
    histgen::WriteArchive(out.htr, {{"H", inner}}, histgen::ArchiveFormat::k7z, -1, 0);
    return out.htr;
  }

  // Both roads use the same root, emptied before each run, so the paths in their output are equal
  // and nothing from the previous run can pass for a result of this one.
  Outcome Run(const std::string& htr, ParamsRoad road, const std::vector<std::string>& window) {
    const std::string root = dir.File("run");
    fs::remove_all(root);
    for (const char* sub : {"/src", "/tmp", "/out"}) fs::create_directories(root + sub);
    const std::string source = root + "/src/H.htr";
    fs::copy_file(htr, source);
    RunEnv env(root + "/tmp/");
    Outcome o;
    {
      // The stages live in their own block so that they are destroyed before the folder is
      // examined; what they release or remove at their end is then already done.
      std::unique_ptr<Stages> stages = MakeRealStages(env, ArchiveBuild::kDefault, nullptr, road);
      std::vector<std::string> args = {"-src", source, "-out", root + "/out/", "-rept",
                                       root + "/out/r.txt"};
      args.insert(args.end(), window.begin(), window.end());
      o.code = Main(env, args, *stages);
    }
    testing::GatherRun(env, root, Unnamed, {}, o);
    o.parhistOpens = env.parhistOpens;
    return o;
  }

  testing::TempDir dir;
};

TEST_F(DirectExportTest, BothRoadsEndEveryRunAlike) {
  const History whole{"a whole history", nullptr, nullptr};
  const History noDegree{"the degree switch off", [](histgen::Options& o) { o.degree = false; },
                         nullptr};
  const History versionFix{"a version that takes the fix",
                           [](histgen::Options& o) { o.ksu_version = 150300000; }, nullptr};
  const History lastVersionFixed{"the first version of the fix, degree off",
                                 [](histgen::Options& o) {
                                   o.ksu_version = 150212202;
                                   o.degree = false;
                                 },
                                 nullptr};
  // 10^2.5 is no power of ten: SQLite reads those quotients from their text itself.
  const History oddDivisor{"a divisor that is no power of ten", nullptr,
                           [](const histgen::Output& h) {
                             std::string xml = ReadFileBytes(h.xml);
                             const size_t item = xml.find("Name=\"p_Pin\"");
                             const size_t degree = xml.find("Degree=\"", item);
                             ASSERT_NE(item, std::string::npos);
                             // Replaces the whole attribute: degree + 8 is the first character
                             // after the opening quote, and the length runs through the closing
                             // one. For Degree="3" at 100 the closing quote is at 109, which gives
                             // 10 characters.
                             xml.replace(degree, xml.find('"', degree + 8) + 1 - degree, "Degree=\"2.5\"");
                             std::ofstream(h.xml, std::ios::binary | std::ios::trunc) << xml;
                           }};
  const History errors{"an error history", [](histgen::Options& o) { o.erhist = 40; }, nullptr};
  const History sameTimes{"records of the same time",
                          nullptr, [](const histgen::Output& h) {
                            // Records 100 to 109 all at the time of record 100.
                            const std::string stamp = ReadFileBytes(h.parhist).substr(100 * kRecordBytes + 4, 4);
                            // Only the stamps change; the record numbers stay unique and rising.
                            for (int r = 101; r < 110; ++r) Patch(h.parhist, uint64_t(r) * kRecordBytes + 4, stamp);
                          }};
  const History gaps{"record numbers with gaps", nullptr, [](const histgen::Output& h) {
                       for (int r = 0; r < kRecords; ++r) {
                         // Numbers rise by 7 from -5000 to 15993, passing from negative to
                         // positive. They are still in order, so the direct road is expected to
                         // take this history.
                         Patch(h.parhist, uint64_t(r) * kRecordBytes, Le32(-5000 + 7 * r));
                       }
                     }};
  const History unordered{"record numbers out of order", nullptr, [](const histgen::Output& h) {
                            // Unique but falling: the table gives the rows back by number.
                            Patch(h.parhist, uint64_t{10} * kRecordBytes, Le32(2000000));
                            Patch(h.parhist, uint64_t{2000} * kRecordBytes, Le32(-7));
                          }};
  const History badStamp{"a stamp beyond any date", nullptr, [](const histgen::Output& h) {
                           // Read as unsigned, the stamp is 4294967295. It sits in the middle of
                           // the file, with good records on both sides.
                           Patch(h.parhist, uint64_t{1234} * kRecordBytes + 4, "\xFF\xFF\xFF\xFF");
                         }};
  const History twice{"a record number given twice", nullptr, [](const histgen::Output& h) {
                        // Record 1500 takes the number of record 1499, its direct neighbour.
                        Patch(h.parhist, uint64_t{1500} * kRecordBytes,
                              ReadFileBytes(h.parhist).substr(1499 * kRecordBytes, 4));
                      }};
  const History shortByOne{"a parameter history one byte short", nullptr,
                           [](const histgen::Output& h) {
                             // Leaves 215999 bytes: 2999 whole records and 71 bytes of the last.
                             fs::resize_file(h.parhist, fs::file_size(h.parhist) - 1);
                           }};
  // A file of no bytes is a different case from a missing one: it ends with 0 on the direct road,
  // while the missing file ends with 1.
  const History emptyHistory{"an empty parameter history", nullptr,
                             [](const histgen::Output& h) { fs::resize_file(h.parhist, 0); }};
  const History oneRecord{"a single record", nullptr,
                          [](const histgen::Output& h) { fs::resize_file(h.parhist, kRecordBytes); }};
  const History noParhist{"no parameter history", nullptr,
                          [](const histgen::Output& h) { fs::remove(h.parhist); }};
  const History noSethist{"no settings history", nullptr,
                          [](const histgen::Output& h) { fs::remove(h.sethist); }};
  const History shortSethist{"a settings history without a whole record", nullptr,
                             [](const histgen::Output& h) { fs::resize_file(h.sethist, 3); }};

  const std::vector<std::string> all;
  // The records are a minute apart, so these bounds fall exactly on records 720 and 1830, counted
  // from 0.
  const std::vector<std::string> inside = {"-dt", "2016.10.25_12-00-00", "-enddt", "2016.10.26_06-30-00"};
  const std::vector<std::string> fromInside = {"-dt", "2016.10.26_23-59-00"};
  // The end is the very time of the first record, which tests the edge of the window.
  const std::vector<std::string> untilInside = {"-enddt", "2016.10.25_00-00-00"};
  const std::vector<std::string> around = {"-dt", "2016.01.01_00-00-00", "-enddt", "2017.01.01_00-00-00"};
  // One second before the first record, so no record lies in the window; the run must still end
  // with 0.
  const std::vector<std::string> before = {"-enddt", "2016.10.24_23-59-59"};
  // One minute after the last record, the empty window on the other side.
  const std::vector<std::string> after = {"-dt", "2016.10.27_02-00-00"};

  // The last column is false wherever the direct road has to leave the history to the table, even
  // if the run succeeds, as with unordered numbers or the odd divisor.
  const Case cases[] = {
      {whole, all, 0, true},
      {whole, inside, 0, true},
      {whole, fromInside, 0, true},
      {whole, untilInside, 0, true},
      {whole, around, 0, true},
      {whole, before, 0, true},
      {whole, after, 0, true},
      {noDegree, all, 0, true},
      {noDegree, inside, 0, true},
      {versionFix, all, 0, true},
      {versionFix, inside, 0, true},
      {lastVersionFixed, all, 0, true},
      {errors, all, 0, true},
      {sameTimes, inside, 0, true},
      {gaps, all, 0, true},
      {gaps, before, 0, true},
      {oneRecord, all, 0, true},
      {oneRecord, after, 0, true},
      {emptyHistory, all, 0, true},
      {emptyHistory, inside, 0, true},
      {unordered, all, 0, false},
      {oddDivisor, all, 0, false},
      {badStamp, all, 1, false},
      {twice, inside, 1, false},
      {shortByOne, all, 1, false},
      {noParhist, all, 1, false},
      {noSethist, all, -8, false},   // no export at all
      {shortSethist, all, -8, false},
  };
  for (const Case& c : cases) {
    for (Layout layout : {Layout::kDictionaryFirst, Layout::kDictionaryLast}) {
      std::string window;
      for (const std::string& a : c.window) window += a + " ";
      SCOPED_TRACE(std::string(c.history.what) + ", window " + window +
                   (layout == Layout::kDictionaryLast ? "dictionary last" : "dictionary first"));
      const std::string htr = Pack(c.history, layout);
      const Outcome db = Run(htr, ParamsRoad::kDatabase, c.window);
      const Outcome direct = Run(htr, ParamsRoad::kDirect, c.window);
      // The table's code is checked on the database road; the comparison that follows holds the
      // direct road to the same ending.
      EXPECT_EQ(db.code, c.code);
      testing::ExpectSameRun(direct, "the direct road", db, "the database road");
      // The direct road really read the file itself (or really left it to the table).
      EXPECT_EQ(direct.parhistOpens, c.direct ? 1 : 0);
      // The database road has read the history before the export begins, so an opening counted
      // here would mean that the roads are not really separate.
      EXPECT_EQ(db.parhistOpens, 0);
      // Two runs that both wrote nothing would also be alike, so a successful run must have left
      // an export in the output folder.
      if (c.code == 0) {
        const auto xml = std::find_if(db.files.begin(), db.files.end(), [](const auto& f) {
          return f.first.size() > 4 && f.first.substr(f.first.size() - 4) == ".xml" &&
                 f.first.rfind("/out/", 0) == 0;
        });
        EXPECT_NE(xml, db.files.end()) << "no export XML";
      }
    }
  }
}

}  // namespace
}  // namespace histconv
