#include "archive/history_keep.h"
#include "cli/pipeline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>

#include "archive/unpack.h"
#include "cli/attribute_master.h"
#include "cli/real_stages.h"
#include "common/error.h"
#include "common/exit_codes.h"
#include "platform/temp_folder_setting.h"
#include "support/archive_fixtures.h"
#include "support/file_bytes.h"
#include "support/test_env.h"
#include "text/path_text.h"

namespace histconv {
namespace {

namespace fs = std::filesystem;
using testing::ReadFileBytes;
using testing::WriteFileBytes;

const std::string kPrefix = "\nОперация не выполнена: ";

// The console lines as WriteLine records them.
std::vector<std::string> Lines(std::initializer_list<std::string> texts) {
  std::vector<std::string> lines;
  for (const auto& t : texts) lines.push_back(t + "\n");
  return lines;
}

// Sends the program's temporary folder to the one given, so that a test can list the workspaces
// made there. A process id of 0 means that none was given and the id of TestEnv is used; another
// value makes the run look like a second process to the code that decides who owns a workspace.
class PipelineEnv : public testing::TestEnv {
 public:
  explicit PipelineEnv(std::string temp, int64_t pid = 0) : temp_(std::move(temp)), pid_(pid) {}
  std::optional<std::string> TempDir() override { return temp_; }
  // A run of another process, when a process id is given.
  int64_t ProcessId() override { return pid_ != 0 ? pid_ : TestEnv::ProcessId(); }

 private:
  std::string temp_;
  int64_t pid_;
};

// An absent value becomes a bare - and a present one is put in quotes, so an empty string, written
// as '', cannot be taken for an option that was not given.
std::string Opt(const std::optional<std::string>& s) { return s ? "'" + *s + "'" : "-"; }

// Stages that record their calls. Unpack writes the given files into the workspace, Decrypt
// writes a history database where it is asked to.
class FakeStages : public Stages {
 public:
  explicit FakeStages(Env& env) : env_(env) {}

  // The hook runs before the result is looked at, so it sees the workspace before the stage has
  // written anything, and it runs for a failing unpacking too. A nonzero result writes no files.
  // Names are appended straight to the workspace path, which therefore has to end in a separator.
  int Unpack(const std::string& source, const std::string& workspace,
             const std::string& database) override {
    calls.push_back("Unpack " + source);
    unpackDatabase = database;
    this->workspace = workspace;
    if (onUnpack) onUnpack(workspace);
    if (unpackResult != 0) return unpackResult;
    for (const auto& [name, content] : unpacked) WriteFileBytes(workspace + name, content);
    return 0;
  }
  // The database file appears after the hook and only on success. A test can thus look at the
  // folder as it is while the database is being built, put a file there, or throw from the hook to
  // imitate a builder that breaks off.
  int Decrypt(const std::string& xmlPath, const std::string& database) override {
    calls.push_back("Decrypt " + xmlPath);
    this->database = database;
    if (onDecrypt) onDecrypt(database);
    if (decryptResult != 0) return decryptResult;
    WriteFileBytes(database, "history database");
    return 0;
  }
  ExportResult Export(const std::string& src, const std::string& db,
                      const std::optional<std::string>& begin, const std::optional<std::string>& end,
                      const std::optional<std::string>& out, const std::string& ext,
                      int32_t cast, bool readOnly) override {
    exportReadOnly = readOnly;
    exportedFrom = db;
    // The hook comes before the call is recorded and before the outcome is chosen. The database
    // still exists at this point, so this is where a test can read what is being exported, even if
    // the run deletes it afterwards.
    if (onExport) onExport(db);
    calls.push_back("Export " + src + " " + db + " " + Opt(begin) + " " + Opt(end) + " " + Opt(out) +
                    " " + ext + " " + std::to_string(cast));
    if (exportThrows) throw Error("write failed");
    // The stage prints its own failure line, and Main adds none after it. The expected consoles
    // therefore end with this text when Export returns an error code, while an exception leads to
    // the generic line instead.
    if (result.errorCode != 0) env_.WriteLine(kPrefix + "export failure");
    return result;
  }
  // The path is fixed to 345.txt in the source's folder and is not worked out from the snapshot.
  // The first snapshot value goes into the record instead, and at(0) throws if the run passes an
  // empty snapshot.
  std::string MakeReportPath(const std::string& source, const std::vector<int32_t>& snapshot) override {
    calls.push_back("MakeReportPath " + source + " " + std::to_string(snapshot.at(0)));
    return FolderPart(source) + "/345.txt";
  }
  // Throws a std::runtime_error where Export throws the program's own Error, so the two switches
  // together show that both kinds of exception end in the generic failure.
  void Report(const std::string& db, const std::vector<int32_t>& snapshot, const std::string& path) override {
    calls.push_back("Report " + db + " " + std::to_string(snapshot.size()) + " " + path);
    if (reportThrows) throw std::runtime_error("disk full");
  }
  std::string FailureReason() override { return failureReason; }
  std::vector<HistoryDamage> DamagedHistories() override { return damage; }

  std::map<std::string, std::string> unpacked = {
      {"dump.xml", "<export><ormelia/></export>"}, {"dump.parhist", "p"}, {"dump.sethist", "s"}};
  std::function<void(const std::string&)> onUnpack;
  std::function<void(const std::string&)> onDecrypt;   // given the database's path
  std::function<void(const std::string&)> onExport;    // given the database's path
  std::string unpackDatabase, database, exportedFrom;
  bool exportReadOnly = false;
  int unpackResult = 0;
  int decryptResult = 0;
  ExportResult result{0, {345, 0, 12, 7}, -1, {}};
  bool exportThrows = false;
  bool reportThrows = false;
  std::string failureReason;
  std::vector<HistoryDamage> damage;
  std::vector<std::string> calls;
  std::string workspace;

 private:
  Env& env_;
};

class PipelineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    G_saveHisFlag = 0;
    fs::create_directories(temp());
    fs::create_directories(src());
  }
  void TearDown() override { G_saveHisFlag = 0; }

  // Ends in a separator because the expected workspace paths are formed by appending to it, as in
  // temp() + "temp_histconv_".
  std::string temp() const { return dir.File("tmp") + kPathSeparator; }
  std::string src() const { return dir.File("src"); }
  // A path in the source folder as a user writes it (as "{src}/name" in the arguments).
  std::string Src(const std::string& name) const { return src() + "/" + name; }

  // The arguments with "{src}" standing for the source folder.
  std::vector<std::string> Args(std::vector<std::string> args) const {
    // Each replacement is searched again from the start of the string, so the loop ends only
    // because the folder's own path does not contain the placeholder.
    for (auto& a : args) {
      for (size_t p; (p = a.find("{src}")) != std::string::npos;) a.replace(p, 5, src());
    }
    return args;
  }
  // Nothing recorded is cleared between runs. A test that calls this twice sees the lines and
  // calls of both runs in env and stages unless it empties them itself.
  int Run(std::vector<std::string> args) { return Main(env, Args(std::move(args)), stages); }
  std::vector<std::string> Workspaces() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(temp())) names.push_back(e.path().filename().string());
    return names;
  }
  std::vector<std::string> SourceFolder() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(src())) names.push_back(e.path().filename().string());
    // A directory iterator promises no order, so the names are sorted before they are compared
    // with a fixed list. Workspaces() skips this because its result is only tested for being
    // empty.
    std::sort(names.begin(), names.end());
    return names;
  }

  // The order of these three members matters, as they are initialised from top to bottom: env
  // calls temp(), which reads dir, and stages keeps a reference to env.
  testing::TempDir dir;
  PipelineEnv env{temp()};
  FakeStages stages{env};
};

// Goes through the refusals that come before any conversion work. Many command lines carry a
// second mistake that a later check would report, so the exit code also proves which check comes
// first.
TEST_F(PipelineTest, ChecksBeforeEitherRoad) {
  struct Case {
    std::vector<std::string> args;
    int code;
    std::vector<std::string> console;
  };
  const std::string noSrc = kPrefix + "не введен путь к файлу. Для дополнительной информации введите \"--help\"";
  const std::string badTime = kPrefix + "не верный формат времени. Для дополнительной информации введите \"--help\"";
  const std::string noPath = kPrefix + "не удается найти указанный путь :";
  const std::string badExt = kPrefix + "не поддерживается расширение ";
  // The codes follow the order of the checks: no source (-12), a missing folder for -src, -out or
  // -rept (-9), a bad time (-11), the extension (-10), then the source file itself (-2 or -3). For
  // example, {src}/no/x.txt has both a missing folder and a wrong extension and gives -9. A bare
  // out.xml is reported as a path not found, while a bare x ends in -13.
  const Case cases[] = {
      {{"--save_his"}, -12, Lines({noSrc})},
      {{"-src"}, -12, Lines({noSrc})},
      {{"-dt", "2014.05.12", "-out", "{src}/"}, -12, Lines({noSrc})},
      // The folder is checked before the extension.
      {{"-src", "{src}/no/x.txt"}, -9, Lines({noPath + "{src}/no/x.txt"})},
      {{"-src", "{src}/a.his", "-out", "out.xml"}, -9, Lines({noPath + "out.xml"})},
      {{"-src", "{src}/a.his", "-out", "{src}/no\""}, -9, Lines({noPath + "{src}/no" + kPathSeparator})},
      {{"-src", "{src}/a.his", "-rept", "r.txt"}, -9, Lines({noPath + "r.txt"})},
      {{"-src", "{src}/a.his", "-rept", "{src}/no/r.txt", "-dt", "x"}, -9, Lines({noPath + "{src}/no/r.txt"})},
      // Times are checked before the extension; -dt before -enddt, same line.
      {{"-src", "{src}/a.txt", "-dt", "2014.05.12_25-00-00"}, -11, Lines({badTime})},
      {{"-src", "{src}/a.his", "-dt", "2014.05.12", "-enddt", "abc_1"}, -11, Lines({badTime})},
      {{"-src", "{src}/a.txt"}, -10, Lines({badExt + ".txt"})},
      {{"-src", "{src}/a.HTR"}, -10, Lines({badExt + ".HTR"})},
      {{"-src", "{src}/a.His"}, -10, Lines({badExt + ".His"})},
      {{"-src", "{src}/a"}, -10, Lines({badExt})},
      {{"-src", "{src}/a."}, -10, Lines({badExt})},
      // The roads test the source file itself.
      {{"-src", "{src}/missing.htr", "--help"}, -2, Lines({kPrefix + "не найден файл журнала .htr {src}/missing.htr"})},
      {{"-src", "{src}/missing.his", "-dt", "2014.05.12_15-14-12"}, -3,
       Lines({kPrefix + "не найден файл журнала .his {src}/missing.his"})},
      // Command lines that cannot be read end in the generic failure.
      {{"-src", "{src}/a.his", "-dt"}, -13, Lines({"Что-то пошло не так."})},
      {{"--save_his", "-src"}, -13, Lines({"Что-то пошло не так."})},
      {{"-src", "{src}/a.his", "-out", "x"}, -13, Lines({"Что-то пошло не так."})},
      {{"-src", "{src}/a.his", "-out", "{src}/a<b.xml"}, -13, Lines({"Что-то пошло не так."})},
      {{"-src", "{src}/a.his", "-rept", "{src}/a|b.txt"}, -13, Lines({"Что-то пошло не так."})},
      {{"-src", "{src}/a\x01.his"}, -13, Lines({"Что-то пошло не так."})},
  };
  // The file with the unsupported extension really exists, so its -10 and -11 cannot come from a
  // missing source.
  WriteFileBytes(Src("a.txt"), "x");
  for (const Case& c : cases) {
    std::string label;
    for (const auto& a : c.args) label += a + " ";
    env.console.clear();
    env.traces.clear();
    std::vector<std::string> expected;
    for (std::string line : c.console) {
      for (size_t p; (p = line.find("{src}")) != std::string::npos;) line.replace(p, 5, src());
      expected.push_back(line);
    }
    EXPECT_EQ(Run(c.args), c.code) << label;
    EXPECT_EQ(env.console, expected) << label;
    // Only the unsupported extension leaves a trace line.
    if (c.code == -10) {
      // The argument still holds the {src} placeholder here. That does no harm, because just the
      // extension is taken from it, and the extension is matched by exact case: .HTR and .His are
      // refused like .txt.
      EXPECT_EQ(env.traces, (std::vector<std::string>{ExtensionOf(c.args[1]) + ": Расширение! "})) << label;
    } else {
      EXPECT_TRUE(env.traces.empty()) << label;
    }
  }
  // This covers the -2 and -3 cases as well: they pass the checks on folders, times and extension,
  // yet stop before the first stage is called.
  EXPECT_TRUE(stages.calls.empty());
  EXPECT_TRUE(Workspaces().empty());   // no check creates a workspace
  EXPECT_TRUE(env.sleeps.empty());
}

// No arguments at all act like --help. In a later position neither word has this effect, so "-x
// --about" goes on to the ordinary checks and ends with -12 because no source was named.
TEST_F(PipelineTest, HelpAndAboutOnlyAsTheFirstArgument) {
  EXPECT_EQ(Run({}), 0);
  // The size counts recorded console entries and not lines on the screen; entry 4 of the --about
  // text below, for instance, holds two screen lines.
  EXPECT_EQ(env.console.size(), 11u);
  EXPECT_EQ(env.console[0], "\n\t\tПомощь по работе с утилитой histconv\n");
  env.console.clear();
  EXPECT_EQ(Run({"--help", "-src", "{src}/a.htr"}), 0);
  EXPECT_EQ(env.console.size(), 11u);
  env.console.clear();
  EXPECT_EQ(Run({"--about", "--help"}), 0);
  EXPECT_EQ(env.console.size(), 6u);
  EXPECT_EQ(env.console[4], "|\t\t\t\t\t\t\t|\n|\t\tВерсия 1.02.00\t\t\t\t|\n");
  env.console.clear();
  EXPECT_EQ(Run({"-x", "--about"}), -12);
}

TEST_F(PipelineTest, SuccessfulArchiveRun) {
  WriteFileBytes(Src("ABC.htr"), "archive");
  env.terminal = true;
  // The quote at the end of -out is what Windows argument splitting leaves when a quoted folder
  // ends in a backslash. It has to be read as a separator: Export receives the source folder
  // followed by kPathSeparator. The time is rewritten too, from 2014.05.12_15-14-12 to 2014.05.12
  // 15:14:12.
  ASSERT_EQ(Run({"-src", "{src}/ABC.htr", "-dt", "2014.05.12_15-14-12", "-out", "{src}\""}), 0);
  EXPECT_EQ(env.console, Lines({"Начало конвертации .htr-файла в формат Ormelia.Xml",
                                "\nРаспаковка архива...",
                                "\nСоздание файла с базой данных...\n",
                                "\n\nФайл с базой данных создан.",
                                "\nСоздание файла Ormelia.Xml...",
                                "\nСоздание файла Ormelia.Xml завершено.",
                                "\nФормирование отчета...",
                                "\nГотово."}));
  // Eight messages are printed but only six pauses are made. The database road, checked further
  // down, prints five messages and pauses four times.
  EXPECT_EQ(env.sleeps, std::vector<int>(6, 500));
  const std::string ws = stages.workspace;
  EXPECT_EQ(ws.rfind(temp() + "temp_histconv_", 0), 0u) << ws;
  EXPECT_EQ(stages.calls,
            (std::vector<std::string>{
                "Unpack " + Src("ABC.htr"),
                "Decrypt " + ws + "dump.xml",
                "Export " + Src("ABC.htr") + " " + ws + "dump.his '2014.05.12 15:14:12' - '" + src() + kPathSeparator + "' .htr 0",
                "MakeReportPath " + Src("ABC.htr") + " 345",
                "Report " + ws + "dump.his 4 " + src() + "/345.txt"}));
  EXPECT_TRUE(Workspaces().empty());
  EXPECT_EQ(SourceFolder(), (std::vector<std::string>{"ABC.htr"}));   // the history database went too
  EXPECT_TRUE(env.error_lines.empty());
}

// The first two runs take the archive road and the database road without a terminal and must not
// pause at all. The third repeats the shorter road with a terminal, so all four recorded pauses
// belong to it.
TEST_F(PipelineTest, PausesOnlyOnATerminal) {
  WriteFileBytes(Src("ABC.htr"), "archive");
  WriteFileBytes(Src("a.his"), "db");
  ASSERT_EQ(Run({"-src", "{src}/ABC.htr"}), 0);
  ASSERT_EQ(Run({"-src", "{src}/a.his"}), 0);
  EXPECT_TRUE(env.sleeps.empty());
  env.terminal = true;
  ASSERT_EQ(Run({"-src", "{src}/a.his"}), 0);
  EXPECT_EQ(env.sleeps, std::vector<int>(4, 500));
}

TEST_F(PipelineTest, ArchiveRoadFailures) {
  struct Case {
    const char* what;
    std::function<void(FakeStages&)> arrange;
    int code;
    std::vector<std::string> after;   // console lines after "\nРаспаковка архива..."
    bool workspaceStays;
  };
  const Case cases[] = {
      {"unpacking fails", [](FakeStages& s) { s.unpackResult = -4; }, -4,
       Lines({kPrefix + "ошибка распаковки файла .htr "}), false},
      {"no xml", [](FakeStages& s) { s.unpacked = {{"dump.XML", "<ormelia/>"}, {"dump.parhist", "p"}}; }, -1,
       {}, true},
      {"no ormelia", [](FakeStages& s) { s.unpacked["dump.xml"] = "<export><x:ormelia xmlns:x='u'/></export>"; },
       -8, Lines({kPrefix + "несовместимая версия htr-файла "}), true},
      {"builder fails", [](FakeStages& s) { s.decryptResult = -1; }, -5,
       Lines({"\nСоздание файла с базой данных...\n", kPrefix + "нет доступа к файлу .htr "}), true},
      {"export fails", [](FakeStages& s) { s.result = {-8, {}, -1, {}}; }, -8,
       Lines({"\nСоздание файла с базой данных...\n", "\n\nФайл с базой данных создан.",
              "\nСоздание файла Ormelia.Xml...", kPrefix + "export failure"}),
       false},
      {"export throws", [](FakeStages& s) { s.exportThrows = true; }, -13,
       Lines({"\nСоздание файла с базой данных...\n", "\n\nФайл с базой данных создан.",
              "\nСоздание файла Ormelia.Xml...", "Что-то пошло не так."}),
       true},
      {"report throws", [](FakeStages& s) { s.reportThrows = true; }, -13,
       Lines({"\nСоздание файла с базой данных...\n", "\n\nФайл с базой данных создан.",
              "\nСоздание файла Ormelia.Xml...", "\nСоздание файла Ormelia.Xml завершено.",
              "\nФормирование отчета...", "Что-то пошло не так."}),
       true},
      {"malformed xml", [](FakeStages& s) { s.unpacked["dump.xml"] = "<export><a></export>"; }, -13,
       Lines({"Что-то пошло не так."}), true},
  };
  WriteFileBytes(Src("ABC.htr"), "archive");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PipelineEnv runEnv(temp());
    FakeStages runStages(runEnv);
    c.arrange(runStages);
    std::vector<std::string> args = {"-src", Src("ABC.htr")};
    EXPECT_EQ(Main(runEnv, args, runStages), c.code);
    std::vector<std::string> expected =
        Lines({"Начало конвертации .htr-файла в формат Ormelia.Xml", "\nРаспаковка архива..."});
    expected.insert(expected.end(), c.after.begin(), c.after.end());
    EXPECT_EQ(runEnv.console, expected);
    EXPECT_EQ(fs::exists(runStages.workspace), c.workspaceStays);
    if (c.code == -8 && c.workspaceStays) {
      // The leftovers named after the rejected XML are gone; the workspace and its owner record stay.
      EXPECT_EQ(runEnv.ListFiles(runStages.workspace), (std::vector<std::string>{".histconv_owner"}));
    }
    if (c.code == -1) {
      EXPECT_TRUE(fs::exists(runStages.workspace + "dump.XML"));
      EXPECT_EQ(runEnv.error_lines,
                (std::vector<std::string>{"Причина: в архиве " + Src("ABC.htr") + " нет словаря (файла .xml)",
                                          "Что делать: " + std::string(ExitCodeAdvice(-1))}));
    }
    if (c.code == -8 && c.workspaceStays) {
      EXPECT_EQ(runEnv.error_lines,
                (std::vector<std::string>{"Причина: в словаре dump.xml нет элемента ormelia",
                                          "Что делать: " + std::string(ExitCodeAdvice(-8))}));
    }
    EXPECT_EQ(SourceFolder(), (std::vector<std::string>{"ABC.htr"}));
    fs::remove_all(temp());
    fs::create_directories(temp());
  }
}

// A path given with -rept goes to Report unchanged, and MakeReportPath must then not be asked for
// one.
TEST_F(PipelineTest, ReportPathGivenByTheUser) {
  WriteFileBytes(Src("ABC.htr"), "archive");
  ASSERT_EQ(Run({"-src", "{src}/ABC.htr", "-rept", "{src}/r.txt", "-enddt", "2014.05.12"}), 0);
  EXPECT_EQ(stages.calls.back(), "Report " + stages.workspace + "dump.his 4 " + Src("r.txt"));
  EXPECT_EQ(std::count_if(stages.calls.begin(), stages.calls.end(),
                          [](const std::string& c) { return c.rfind("MakeReportPath", 0) == 0; }),
            0);
  // Index 2 is the Export call, after Unpack and Decrypt. A date without a time becomes midnight
  // at the start of that day, so 2014.05.12 turns into 2014.05.12 00:00:00.
  EXPECT_NE(stages.calls[2].find(" - '2014.05.12 00:00:00' - .htr 0"), std::string::npos) << stages.calls[2];
}

TEST_F(PipelineTest, DatabaseRoad) {
  // Files beside the source that look like leftovers of an unpacking are the user's.
  for (const char* name : {"a.his", "a.xml", "a.parhist", "a.sethist", "a.csv", "a"}) WriteFileBytes(Src(name), "x");
  env.terminal = true;
  ASSERT_EQ(Run({"-src", "{src}/a.his", "--save_his"}), 0);
  EXPECT_EQ(env.console, Lines({"Начало конвертации .his-файла в формат Ormelia.Xml",
                                "\nСоздание файла Ormelia.Xml...",
                                "\nСоздание файла Ormelia.Xml завершено.",
                                "\nФормирование отчета...",
                                "\nГотово."}));
  EXPECT_EQ(env.sleeps, std::vector<int>(4, 500));
  // The source and the database are the same path here, because the export reads the user's file
  // in place and no workspace is made. With --save_his the folder must still hold exactly the
  // files it began with.
  EXPECT_EQ(stages.calls, (std::vector<std::string>{"Export " + Src("a.his") + " " + Src("a.his") + " - - - .his 1",
                                                    "MakeReportPath " + Src("a.his") + " 345",
                                                    "Report " + Src("a.his") + " 4 " + src() + "/345.txt"}));
  EXPECT_EQ(SourceFolder(), (std::vector<std::string>{"a", "a.csv", "a.his", "a.parhist", "a.sethist", "a.xml"}));
  EXPECT_TRUE(Workspaces().empty());
}

TEST_F(PipelineTest, DatabaseRoadExportFailure) {
  WriteFileBytes(Src("a.his"), "x");
  stages.result = {-7, {}, -1, {}};
  EXPECT_EQ(Run({"-src", "{src}/a.his"}), -7);
  EXPECT_EQ(env.console, Lines({"Начало конвертации .his-файла в формат Ormelia.Xml",
                                "\nСоздание файла Ormelia.Xml...", kPrefix + "export failure"}));
  EXPECT_EQ(stages.calls.size(), 1u);
  EXPECT_EQ(SourceFolder(), (std::vector<std::string>{"a.his"}));
}

// The database is built straight beside the kept name, in a file of the run's own, and
// moved onto the name once built: the name never holds a database in the making, and the
// export reads the kept file without writing to it.
TEST_F(PipelineTest, SaveHisBuildsTheDatabaseBesideTheSourceAndMovesItOntoItsName) {
  WriteFileBytes(Src("ABC.htr"), "archive");
  bool seenHalfBuilt = false;
  // The hook runs as Decrypt begins, when the kept name must still be free. The flag is only ever
  // raised, so one sighting is enough to fail the check below.
  stages.onDecrypt = [&](const std::string&) { seenHalfBuilt = seenHalfBuilt || fs::exists(Src("ABC.his")); };
  ASSERT_EQ(Run({"-src", "{src}/ABC.htr", "--save_his"}), 0);
  EXPECT_FALSE(seenHalfBuilt);
  // Building in the folder of the final name keeps both on one file system, where a move needs no
  // copying. The building name is the kept name with a dot and something more after it, so it
  // cannot clash with ABC.his itself.
  EXPECT_EQ(FolderPart(stages.database), FolderPart(Src("ABC.his")));
  EXPECT_EQ(stages.unpackDatabase, stages.database);   // work ahead builds there too
  EXPECT_EQ(stages.database.rfind(Src("ABC.his") + ".", 0), 0u) << stages.database;
  EXPECT_EQ(ReadFileBytes(Src("ABC.his")), "history database");
  EXPECT_EQ(stages.exportedFrom, Src("ABC.his"));
  EXPECT_TRUE(stages.exportReadOnly);
  EXPECT_EQ(SourceFolder(), (std::vector<std::string>{"ABC.his", "ABC.htr"}));
  EXPECT_TRUE(Workspaces().empty());
  EXPECT_TRUE(env.error_lines.empty());
  EXPECT_EQ(env.console.back(), "\nГотово.\n");

  // Without the switch the database stays in the workspace, written by the export as ever.
  G_saveHisFlag = 0;
  ASSERT_EQ(Run({"-src", "{src}/XYZ.htr"}), -2);
  WriteFileBytes(Src("XYZ.htr"), "archive");
  ASSERT_EQ(Run({"-src", "{src}/XYZ.htr"}), 0);
  EXPECT_EQ(stages.database, stages.workspace + "dump.his");
  EXPECT_FALSE(stages.exportReadOnly);
}

// An existing file of the kept name is never replaced, whether it was there at the start or
// came while the database was built: one line says so, the run ends as it would have, and
// nothing of the run stays beside the source.
TEST_F(PipelineTest, SaveHisNeverReplacesAFileOfTheKeptName) {
  const std::string line = "Файл базы данных не сохранен: файл уже существует " + Src("ABC.his");
  for (bool early : {true, false}) {
    SCOPED_TRACE(early ? "there at the start" : "made while building");
    fs::remove_all(src());
    fs::create_directories(src());
    env.error_lines.clear();
    WriteFileBytes(Src("ABC.htr"), "archive");
    if (early) WriteFileBytes(Src("ABC.his"), "the user's own");
    stages.onDecrypt = [&](const std::string&) {
      if (!early) WriteFileBytes(Src("ABC.his"), "the user's own");
    };
    std::string atExport;
    stages.onExport = [&](const std::string& db) { atExport = ReadFileBytes(db); };
    ASSERT_EQ(Run({"-src", "{src}/ABC.htr", "--save_his"}), 0);
    EXPECT_EQ(ReadFileBytes(Src("ABC.his")), "the user's own");
    EXPECT_EQ(atExport, "history database");   // the run's own database is exported
    ASSERT_EQ(env.error_lines.size(), 2u);
    EXPECT_EQ(env.error_lines[0], line);
    EXPECT_EQ(env.error_lines[1].rfind("Что делать: ", 0), 0u);
    EXPECT_EQ(env.console.back(), "\nГотово.\n");
    EXPECT_EQ(SourceFolder(), (std::vector<std::string>{"ABC.his", "ABC.htr"}));
    EXPECT_TRUE(Workspaces().empty());
  }
}

// Whatever ends the run before the database is kept leaves nothing beside the source, and
// the endings after it leave the kept database, as the copy of earlier versions did.
TEST_F(PipelineTest, SaveHisLeavesNothingHalfBuiltOnAnyEnding) {
  struct Ending {
    const char* what;
    std::function<void(FakeStages&)> set;
    int code;
    bool kept;
  };
  const Ending endings[] = {
      {"unpacking fails", [](FakeStages& s) { s.unpackResult = -4; }, -4, false},
      {"building fails", [](FakeStages& s) { s.decryptResult = -1; }, -5, false},
      {"no dictionary", [](FakeStages& s) { s.unpacked.erase("dump.xml"); }, -1, false},
      {"no settings row",
       [](FakeStages& s) {
         HistoryDamage d;
         d.file = "/ws/dump.sethist";
         d.table = "settings";
         s.damage = {d};
       }, -8,
       false},
      {"building throws", [](FakeStages& s) { s.onDecrypt = [](const std::string&) { throw Error("boom"); }; },
       -13, false},
      {"export fails", [](FakeStages& s) { s.result = {-7, {}, -1, {}}; }, -7, true},
      {"export throws", [](FakeStages& s) { s.exportThrows = true; }, -13, true},
      {"report throws", [](FakeStages& s) { s.reportThrows = true; }, -13, true},
  };
  for (const Ending& e : endings) {
    SCOPED_TRACE(e.what);
    fs::remove_all(src());
    fs::create_directories(src());
    WriteFileBytes(Src("ABC.htr"), "archive");
    PipelineEnv runEnv(temp());
    FakeStages runStages(runEnv);
    e.set(runStages);
    G_saveHisFlag = 0;
    const int code = Main(runEnv, Args({"-src", "{src}/ABC.htr", "--save_his"}), runStages);
    EXPECT_EQ(code, e.code);
    std::vector<std::string> expected{"ABC.htr"};
    if (e.kept) expected.insert(expected.begin(), "ABC.his");
    EXPECT_EQ(SourceFolder(), expected);
    fs::remove_all(temp());
    fs::create_directories(temp());
  }
}

// When no file can be made beside the kept name, the database is built in the workspace as
// without the switch, and the keeping fails at the same point with the same line.
TEST_F(PipelineTest, SaveHisWhereNothingCanBeWrittenBuildsInTheWorkspace) {
  class NoNewFiles : public PipelineEnv {
   public:
    using PipelineEnv::PipelineEnv;
    std::string refused;
    StdioFile CreateNewFile(const std::string& path) override {
      if (FolderPart(path) == FolderPart(refused)) {
        throw FileError::FromErrno("не удается создать " + path, EACCES);
      }
      return PipelineEnv::CreateNewFile(path);
    }
  };
  WriteFileBytes(Src("ABC.htr"), "archive");
  NoNewFiles runEnv(temp());
  runEnv.refused = Src("ABC.his");
  FakeStages runStages(runEnv);
  ASSERT_EQ(Main(runEnv, Args({"-src", "{src}/ABC.htr", "--save_his"}), runStages), 0);
  EXPECT_EQ(runStages.database, runStages.workspace + "dump.his");
  EXPECT_FALSE(runStages.exportReadOnly);
  // Why, with the system's reason, and what to do.
  EXPECT_EQ(runEnv.error_lines,
            (std::vector<std::string>{
                "Файл базы данных не сохранен: не удается записать файл " + Src("ABC.his") +
                    ": доступ запрещен",
                "Что делать: в папку " + src() + " писать нельзя: скопируйте архив в папку, "
                "доступную для записи, и запустите с --save_his оттуда"}));
  EXPECT_EQ(SourceFolder(), (std::vector<std::string>{"ABC.htr"}));
}

TEST_F(PipelineTest, WithoutSaveHisNothingOfTheDatabaseIsKept) {
  WriteFileBytes(Src("ABC.htr"), "archive");
  ASSERT_EQ(Run({"-src", "{src}/ABC.htr"}), 0);
  EXPECT_FALSE(fs::exists(Src("ABC.his")));
}

TEST_F(PipelineTest, BareSourceNameIsTakenFromTheCurrentFolder) {
  WriteFileBytes(Src("ABC.htr"), "archive");
  fs::path cwd = fs::current_path();
  fs::current_path(src());
  int code = Run({"-src", "ABC.htr"});
  // The current folder belongs to the whole process, so it is put back before anything is checked.
  // Otherwise later tests would run inside a temporary folder that is about to be removed.
  fs::current_path(cwd);
  EXPECT_EQ(code, 0);
  const std::string bare = std::string(".") + kPathSeparator + "ABC.htr";
  EXPECT_EQ(stages.calls[0], "Unpack " + bare);
  EXPECT_EQ(stages.calls[3], "MakeReportPath " + bare + " 345");
}

// The sweep takes only folders shown private, which needs access lists on Windows.
TEST_F(PipelineTest, LeftoverOfAFinishedRunIsRemovedAndTheNewRunIsUnaffected_NotUnderWine) {
  if (testing::UnderWine()) GTEST_SKIP() << "Wine keeps no access lists";
  WriteFileBytes(Src("ABC.htr"), "archive");
  // A failing build is one of the endings that leave their workspace behind, which gives the later
  // runs something to sweep.
  stages.decryptResult = -1;
  ASSERT_EQ(Run({"-src", "{src}/ABC.htr"}), -5);
  // Copied because the next run overwrites stages.workspace with the path of its own folder.
  const std::string first = stages.workspace;
  ASSERT_TRUE(fs::exists(first));
  // Same process id as the run before: kept, since it cannot be told from a live run.
  stages.decryptResult = 0;
  ASSERT_EQ(Run({"-src", "{src}/ABC.htr"}), 0);
  EXPECT_TRUE(fs::exists(first));
  // Once its owner is known to have ended, the next run removes it.
  WriteFileBytes(first + ".histconv_owner", "999999999\n");
  // The owner record now names process 999999999, far above 4194304, the highest limit Linux
  // allows for process ids, so the owner counts as ended and this run may delete the folder.
  ASSERT_EQ(Run({"-src", "{src}/ABC.htr"}), 0);
  EXPECT_FALSE(fs::exists(first));
  EXPECT_TRUE(Workspaces().empty());
}

TEST_F(PipelineTest, TwoArchiveRunsAtOnceBothSucceed) {
  // Run A stops inside its unpacking until run B, another process (its id is that of
  // init, which always runs), has gone all the way through.
  WriteFileBytes(Src("ABC.htr"), "archive");
  // Run B is called from inside A's unpacking hook, so the overlap is the same every time and
  // needs no threads. A's workspace exists while B starts and sweeps, and A can finish only if B
  // leaves it alone.
  PipelineEnv envB(temp(), 1);
  FakeStages stagesB(envB);
  std::vector<std::string> seenByB;
  // The list is taken before B's own files are written, so anything in it besides the owner record
  // would have come from another run.
  stagesB.onUnpack = [&](const std::string& ws) { seenByB = envB.ListFiles(ws); };
  // Starts at a value other than success, so the check for 0 fails if the hook is never called.
  int codeB = 1;
  stages.onUnpack = [&](const std::string&) {
    std::vector<std::string> args = {"-src", Src("ABC.htr")};
    codeB = Main(envB, args, stagesB);
  };
  stages.unpacked["a_only.txt"] = "A";
  ASSERT_EQ(Run({"-src", "{src}/ABC.htr"}), 0);
  EXPECT_EQ(codeB, 0);
  EXPECT_NE(stages.workspace, stagesB.workspace);
  EXPECT_EQ(seenByB, (std::vector<std::string>{".histconv_owner"}));
  EXPECT_EQ(envB.console.back(), "\nГотово.\n");
  EXPECT_EQ(env.console.back(), "\nГотово.\n");
  EXPECT_TRUE(Workspaces().empty());
}

// Builds a damage record that always counts 250 records, with the number of rows stored left to
// the caller. That number decides the ending in the tests below: settings with 100 rows stored
// still convert and give kPartlyRead, settings with 0 rows give -8.
HistoryDamage Damage(const std::string& file, const std::string& table, int64_t stored) {
  HistoryDamage d;
  d.file = file;
  d.table = table;
  d.records = 250;
  d.stored = stored;
  d.reason = "метка времени 4294967295 за пределами любой даты в записи 230";
  return d;
}

// A history that could not be read whole still gives its export and report, with the
// usual console lines; the error output and the trace name what was lost, and the exit
// code 1 tells a script that the conversion is not clean.
TEST_F(PipelineTest, DamagedHistoryEndsWithOne) {
  WriteFileBytes(Src("ABC.htr"), "archive");
  stages.damage = {Damage("/ws/dump.parhist", "params", 200), Damage("/ws/dump.sethist", "settings", 100)};
  ASSERT_EQ(Run({"-src", "{src}/ABC.htr"}), kPartlyRead);
  EXPECT_EQ(env.console, Lines({"Начало конвертации .htr-файла в формат Ormelia.Xml",
                                "\nРаспаковка архива...",
                                "\nСоздание файла с базой данных...\n",
                                "\n\nФайл с базой данных создан.",
                                "\nСоздание файла Ormelia.Xml...",
                                "\nСоздание файла Ormelia.Xml завершено.",
                                "\nФормирование отчета...",
                                "\nГотово."}));
  // The expected text is taken from Line() itself, so this test does not fix its wording. It fixes
  // the order and the destinations: each damage goes once to the error output and once to the
  // trace, where "ERROR " is put in front.
  const std::vector<std::string> lines = {stages.damage[0].Line(), stages.damage[1].Line()};
  EXPECT_EQ(env.error_lines, lines);
  EXPECT_EQ(env.traces, (std::vector<std::string>{"ERROR " + lines[0], "ERROR " + lines[1]}));
  EXPECT_EQ(stages.calls.size(), 5u);
  EXPECT_TRUE(Workspaces().empty());
}

// Without a single settings row there is no snapshot: the -8 line, no export, and the
// line that says why.
TEST_F(PipelineTest, SettingsHistoryWithoutAnyStoredRowEndsWithMinusEight) {
  WriteFileBytes(Src("ABC.htr"), "archive");
  stages.damage = {Damage("/ws/dump.sethist", "settings", 0)};
  ASSERT_EQ(Run({"-src", "{src}/ABC.htr"}), -8);
  EXPECT_EQ(env.console, Lines({"Начало конвертации .htr-файла в формат Ormelia.Xml",
                                "\nРаспаковка архива...",
                                "\nСоздание файла с базой данных...\n",
                                kPrefix + "несовместимая версия htr-файла "}));
  EXPECT_EQ(env.error_lines,
            (std::vector<std::string>{stages.damage[0].Line(),
                                      "Причина: в истории уставок dump.sethist нет ни одной целой "
                                      "записи: снимок уставок не составить",
                                      "Что делать: " + std::string(ExitCodeAdvice(-8))}));
  EXPECT_EQ(stages.calls.size(), 2u);   // Unpack and Decrypt
  EXPECT_TRUE(Workspaces().empty());
}

// Every failure says its cause on the error output, the generic one included, whose
// console line stays the only one.
TEST_F(PipelineTest, FailuresNameTheirCause) {
  struct Case {
    const char* what;
    std::function<void(FakeStages&)> arrange;
    int code;
    std::string cause;   // the error line; {ws} is the workspace
  };
  const Case cases[] = {
      {"unpacking", [](FakeStages& s) { s.unpackResult = -4; s.failureReason = "не удается записать x: на диске нет свободного места"; },
       -4, "Причина: распаковка {src}/ABC.htr: не удается записать x: на диске нет свободного места"},
      {"building", [](FakeStages& s) { s.decryptResult = -1; s.failureReason = "на диске нет свободного места"; },
       -5, "Причина: создание базы данных {ws}dump.his: на диске нет свободного места"},
      {"export", [](FakeStages& s) { s.exportThrows = true; }, -13,
       "Причина: экспорт базы данных {ws}dump.his: write failed"},
      {"report", [](FakeStages& s) { s.reportThrows = true; }, -13,
       "Причина: запись отчета {src}/345.txt: disk full"},
  };
  WriteFileBytes(Src("ABC.htr"), "archive");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PipelineEnv runEnv(temp());
    FakeStages runStages(runEnv);
    c.arrange(runStages);
    std::vector<std::string> args = {"-src", Src("ABC.htr")};
    EXPECT_EQ(Main(runEnv, args, runStages), c.code);
    std::string cause = c.cause;
    for (size_t p; (p = cause.find("{ws}")) != std::string::npos;) cause.replace(p, 4, runStages.workspace);
    for (size_t p; (p = cause.find("{src}")) != std::string::npos;) cause.replace(p, 5, src());
    // The cause, then what to do: the stage's advice, else its ending's.
    ASSERT_EQ(runEnv.error_lines.size(), 2u);
    EXPECT_EQ(runEnv.error_lines[0], cause);
    EXPECT_EQ(runEnv.error_lines[1], "Что делать: " + std::string(ExitCodeAdvice(c.code)));
    if (c.code == kGenericFailure) {
      EXPECT_EQ(runEnv.console.back(), "Что-то пошло не так.\n");
    }
  }
  // A generic failure before any road: the attribute parser's own cause.
  PipelineEnv runEnv(temp());
  FakeStages runStages(runEnv);
  std::vector<std::string> args = {"-src", Src("ABC.htr"), "-out", "x"};
  EXPECT_EQ(Main(runEnv, args, runStages), kGenericFailure);
  ASSERT_EQ(runEnv.error_lines.size(), 2u);
  EXPECT_EQ(runEnv.error_lines[0].rfind("Причина: разбор командной строки: ", 0), 0u) << runEnv.error_lines[0];
  EXPECT_EQ(runEnv.error_lines[1].rfind("Что делать: укажите после -out путь к файлу", 0), 0u)
      << runEnv.error_lines[1];
}

// A temporary folder that cannot hold a file of the archive ends the run with the unpacking
// failure as soon as that file's announced length is read, before any of it is written: the
// same console lines and cause as when the folder fills up while unpacking.
TEST_F(PipelineTest, ATemporaryFolderTooSmallEndsTheRunBeforeTheLargeFileIsWritten) {
  struct LowSpaceEnv : PipelineEnv {
    using PipelineEnv::PipelineEnv;
    StdioFile CreateOrTruncateFile(const std::string& path) override {
      ++created;
      return PipelineEnv::CreateOrTruncateFile(path);
    }
    int created = 0;
  };
  auto files = testing::HistoryFiles();
  files["dump.parhist"] = std::string(4 << 20, '\0');
  const std::string source = testing::MakeHistoryArchive(src(), "LOW.htr", files);
  for (ArchiveBuild build : {ArchiveBuild::kAfterUnpacking, ArchiveBuild::kAhead}) {
    SCOPED_TRACE(build == ArchiveBuild::kAhead ? "ahead" : "after");
    LowSpaceEnv runEnv(temp());
    runEnv.free_space = kUnpackReserve + (1 << 20);
    std::unique_ptr<Stages> real = MakeRealStages(runEnv, build);
    EXPECT_EQ(Main(runEnv, {"-src", source}, *real), -4);
    EXPECT_EQ(runEnv.console, Lines({"Начало конвертации .htr-файла в формат Ormelia.Xml",
                                     "\nРаспаковка архива...",
                                     kPrefix + "ошибка распаковки файла .htr "}));
    ASSERT_EQ(runEnv.error_lines.size(), 2u);
    // The temporary folder is named, not the workspace, which is gone.
    EXPECT_EQ(runEnv.error_lines[0],
              "Причина: распаковка " + source + ": распаковка остановлена на dump.parhist: "
              "свободного места в " + dir.File("tmp") + " осталось бы меньше 64 МиБ");
    // What to do: how much the file needs, on which disk, and how to move the folder.
    const std::string& advice = runEnv.error_lines[1];
    EXPECT_EQ(advice.rfind("Что делать: освободите место на диске с папкой " + dir.File("tmp") +
                               ": для dump.parhist нужно 68 МиБ свободного места (файл 4 МиБ и "
                               "64 МиБ запаса), а свободно ",
                           0),
              0u)
        << advice;
    EXPECT_NE(advice.find("; или перенесите временную папку на диск попросторнее (" +
                          std::string(TempFolderSetting()) + ")"),
              std::string::npos)
        << advice;
    // Only the inner archive was written; the workspace is gone.
    EXPECT_EQ(runEnv.created, 1);
    EXPECT_TRUE(Workspaces().empty());
  }
}

}  // namespace
}  // namespace histconv
