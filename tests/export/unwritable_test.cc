// The export over databases and folders that cannot be written, names it cannot carry, the
// leftovers of killed runs, and a report that cannot be written whole.
#ifndef _WIN32
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "export/export_temp.h"
#include "support/export_test.h"
#include "support/file_bytes.h"
#include "support/history_builder.h"
#include "support/read_only.h"

namespace histconv::testing {
namespace {

namespace fs = std::filesystem;

const std::vector<std::string> kPI = {"10.5", "11", "12"};

// The version fix re-points iPump (p3 here) to p_I (p2) for this export whether or not
// the database takes the change; when it does not, one line says so.
TEST_F(ExportTest, VersionFixWhenTheDatabaseRefusesTheUpdate) {
  MakeStandardHistory(db_, 150300000)
      .Exec("CREATE TRIGGER keep BEFORE UPDATE ON ormelia "
            "BEGIN SELECT RAISE(ABORT, 'the medium is read-only'); END;")
      .Close();
  auto maker = Export(dir_.File("out.xml"));
  EXPECT_EQ(Values(ReadFileBytes(dir_.File("out.xml")), "iPump"), kPI);
  ASSERT_EQ(env_.error_lines.size(), 1u);
  EXPECT_EQ(env_.error_lines[0],
            "Исправление списка ormelia (iPump -> p_I) не сохранено в " + db_ +
                ": нарушено ограничение базы данных (the medium is read-only)");
  // The stored list is unchanged.
  sql::Connection db(db_, sql::Connection::Mode::kReadOnly);
  sql::Statement item = db.Prepare("SELECT id_dictionary FROM ormelia WHERE Name = 'iPump'");
  ASSERT_TRUE(item.Step());
  EXPECT_EQ(item.CellText(0), "3");
}

// The same with a database file that cannot be written (wine run by root writes it anyway).
TEST_F(ExportTest, VersionFixWhenTheDatabaseFileCannotBeWritten_NotUnderWine) {
  if (UnderWine()) GTEST_SKIP() << "Wine lets root write a read-only file";
  MakeStandardHistory(db_, 150300000).Close();
  ReadOnly frozen(db_);
  if (!frozen.effective()) GTEST_SKIP() << "this file system keeps no file from the tests";
  auto maker = Export(dir_.File("out2.xml"));
  EXPECT_EQ(maker->G_errorCode, 0);
  EXPECT_EQ(Values(ReadFileBytes(dir_.File("out2.xml")), "iPump"), kPI);
  ASSERT_EQ(env_.error_lines.size(), 1u);
  EXPECT_EQ(env_.error_lines[0].rfind("Исправление списка ormelia (iPump -> p_I) не сохранено в " + db_, 0), 0u)
      << env_.error_lines[0];
}

// A WAL-mode database in a folder that cannot be written (read-only media): read as an
// immutable file. With a write-ahead log beside it, whose content that would pass over,
// the export refuses and says why. (Wine keeps no access lists, which keep a folder
// unwritable on Windows.)
TEST_F(ExportTest, WalDatabaseOnReadOnlyMedia_NotUnderWine) {
  if (UnderWine()) GTEST_SKIP() << "Wine keeps no access lists";
  const std::string folder = dir_.File("media");
  fs::create_directory(folder);
  const std::string db = folder + "/a.his";
  MakeStandardHistory(db).Exec("PRAGMA journal_mode=WAL;").Close();
  ASSERT_FALSE(fs::exists(db + "-wal"));
  {
    ReadOnly medium(folder);
    if (!medium.effective()) GTEST_SKIP() << "this file system keeps no folder from the tests";
    XmlMaker maker(env_, db, db, std::nullopt, std::nullopt, dir_.File("out.xml"), ".his", 1);
    EXPECT_EQ(maker.Run(), 0);
    EXPECT_EQ(Values(ReadFileBytes(dir_.File("out.xml")), "temp"),
              (std::vector<std::string>{"12.5", "1E-06", "-0.25"}));
    EXPECT_TRUE(env_.console.empty());
    maker.MakeReport(db, maker.G_aryWithSettings, dir_.File("r.txt"));
    EXPECT_NE(ReadFileBytes(dir_.File("r.txt")).find("2016.10.25_12-02-00"), std::string::npos);
  }
  WriteFileBytes(db + "-wal", "uncheckpointed pages");
  ReadOnly medium(folder);
  XmlMaker maker(env_, db, db, std::nullopt, std::nullopt, dir_.File("out3.xml"), ".his", 1);
  EXPECT_EQ(maker.Run(), -7);
  ASSERT_EQ(env_.error_lines.size(), 1u);
  EXPECT_NE(env_.error_lines[0].find("журнал упреждающей записи (" + db + "-wal)"), std::string::npos) << env_.error_lines[0];
}

// A name of more than 255 characters fails the export before its first row, without
// repeating the name; 255 characters (here two bytes each) are exported.
TEST_F(ExportTest, AbsurdlyLongNames) {
  std::string name;
  for (int i = 0; i < 255; ++i) name += "я";
  MakeStandardHistory(db_).Exec("UPDATE ormelia SET Name = '" + name + "' WHERE Name = 'temp';").Close();
  Export(dir_.File("out.xml"));
  const std::string exported = ReadFileBytes(dir_.File("out.xml"));
  // Eight attributes in each of three objects, and the two of the declaration.
  EXPECT_EQ(Values(exported, "[^ ]+").size(), 3u * 8 + 2);

  MakeStandardHistory(db_)
      .Exec("UPDATE ormelia SET Name = '" + name + "я' WHERE Name = 'temp';")
      .Close();
  try {
    Export(dir_.File("out.xml"));
    ADD_FAILURE() << "no failure";
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "имя атрибута в позиции 7 длиннее допустимого: символов в нем 256 при пределе 255");
  }
  // The earlier export stays.
  EXPECT_TRUE(ReadFileBytes(dir_.File("out.xml")) == exported);
}

// Temporary files of runs that have ended are removed from the folder an export writes
// into; those of running processes, this process's own and other names stay.
TEST_F(ExportTest, LeftoverTemporariesOfEndedRunsAreRemoved) {
  MakeStandardHistory(db_).Close();
  const std::string own = ".histconv-" + std::to_string(env_.ProcessId()) + "-7.xml.tmp";
  const std::string running = ".histconv-" + std::to_string(OtherRunningProcessId()) + "-0.xml.tmp";
  const std::vector<std::string> stay = {running, own, ".histconv-x-0.xml.tmp",
                                         "histconv-999999999-0.xml.tmp", ".histconv-999999999-0.xml"};
  for (const auto& name : stay) WriteFileBytes(dir_.File(name), "x");
  for (const char* name : {".histconv-999999999-0.xml.tmp", ".histconv-999999998-12.txt.tmp"}) {
    WriteFileBytes(dir_.File(name), std::string(1000, 'x'));
  }
  auto maker = Export(std::nullopt);
  std::vector<std::string> files = Files();
  std::sort(files.begin(), files.end());
  std::vector<std::string> expected = stay;
  expected.push_back("a.his");
  expected.push_back("2016.10.25_12-02-00_ЗАРЕЛ_7-12-345.xml");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(files, expected);

  long pid = 0;
  EXPECT_TRUE(IsExportTempName(".histconv-123-4.txt.tmp", &pid));
  EXPECT_EQ(pid, 123);
  for (const char* name : {".histconv--4.xml.tmp", ".histconv-0-4.xml.tmp", ".histconv-12.xml.tmp",
                           ".histconv-1-2-3.xml.tmp", ".histconv-1-2.his.tmp"}) {
    EXPECT_FALSE(IsExportTempName(name, nullptr)) << name;
  }
}

// An export that fails once its document is under way leaves the file at the output path as
// it was, byte for byte, and no file of its own: a disk that takes no more bytes, a move
// into place that the system refuses (as Windows refuses it while another program holds the
// file), a row that cannot be written; under a given name as under the default one.
TEST_F(ExportTest, AFailedExportLeavesTheEarlierFileAsItWas) {
  enum class Failure { kDiskFull, kMoveRefused, kRowFails };
  struct FailingEnv : TestEnv {
    StdioFile CreateNewFile(const std::string& path) override {
      StdioFile file = TestEnv::CreateNewFile(path);
      if (failure != Failure::kDiskFull || !file) return file;
      // Made, but taking no byte: a stream that only reads.
      file.reset();
      return TestEnv::OpenFileForRead(path);
    }
    void MoveFileReplacing(const std::string& from, const std::string& to) override {
      if (failure == Failure::kMoveRefused) throw Error("не удается заменить " + to);
      TestEnv::MoveFileReplacing(from, to);
    }
    Failure failure = Failure::kDiskFull;
  };
  const std::string kDefaultName = "2016.10.25_12-02-00_ЗАРЕЛ_7-12-345.xml";
  for (const Failure failure : {Failure::kDiskFull, Failure::kMoveRefused, Failure::kRowFails}) {
    for (const bool defaultName : {false, true}) {
      SCOPED_TRACE(static_cast<int>(failure) * 2 + defaultName);
      HistoryBuilder history = MakeStandardHistory(db_);
      if (failure == Failure::kRowFails) history.Ormelia("extra", 2, int64_t{1});
      history.Close();
      const std::string earlier = dir_.File(defaultName ? kDefaultName : "out.xml");
      WriteFileBytes(earlier, "the earlier export");
      FailingEnv env;
      env.failure = failure;
      XmlMaker maker(env, db_, db_, std::nullopt, std::nullopt,
                     defaultName ? std::nullopt : std::optional<std::string>(earlier), ".his", 1);
      EXPECT_THROW(maker.Run(), Error);
      EXPECT_EQ(ReadFileBytes(earlier), "the earlier export");
      std::vector<std::string> files = Files();
      std::sort(files.begin(), files.end());
      EXPECT_EQ(files, (std::vector<std::string>{defaultName ? kDefaultName : "a.his",
                                                 defaultName ? "a.his" : "out.xml"}));
      env.RemoveFile(earlier);
    }
  }
}

// The report is written aside and renamed into place: when it cannot be written whole
// (here a file size limit, as a full disk would), the earlier report stays as it was and
// no partial or empty file is left.
TEST_F(ExportTest, ReportIsAllOrNothingUnderAFileSizeLimit) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows sets no limit on the size of the files a process writes";
#else
  MakeStandardHistory(db_).Close();
  const std::string report = dir_.File("r.txt");
  WriteFileBytes(report, "the earlier report");
  auto maker = Export(dir_.File("out.xml"));
  // The report is written in a child process, whose files may not grow past 100 bytes.
  const pid_t child = ::fork();
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = {100, 100};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    int code = 1;
    try {
      maker->MakeReport(db_, maker->G_aryWithSettings, report);
      code = 3;
    } catch (const Error& e) {
      code = std::string(e.what()).find("файл превысил допустимый размер") != std::string::npos ? 0 : 4;
    }
    ::_exit(code);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(ReadFileBytes(report), "the earlier report");
  std::vector<std::string> files = Files();
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"a.his", "out.xml", "r.txt"}));
#endif
}

}  // namespace
}  // namespace histconv::testing
