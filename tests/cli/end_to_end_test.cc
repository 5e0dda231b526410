// The built tool, run as a user runs it, for the endings that need no history database.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "cli/archive_fixtures.h"
#include "cli/usage.h"
#include "support/test_env.h"

namespace histconv {
namespace {

namespace fs = std::filesystem;
using testing::ReadTextFile;
using testing::WriteTextFile;

struct Outcome {
  int status = -1;   // the exit status the shell sees
  std::string out, err;
};

class EndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override { fs::create_directories(tmp()); }
  std::string tmp() const { return dir.path() + "/tmp"; }
  std::string trace() const { return dir.path() + "/trace.log"; }

  // closedStdout: the console is a pipe whose reader has gone (as in `histconv ... | head -c1`).
  Outcome Run(const std::vector<std::string>& args, const std::string& cwd = "",
              bool closedStdout = false) {
    const std::string outPath = dir.File("stdout"), errPath = dir.File("stderr");
    std::vector<std::string> envStrings = {"TMPDIR=" + tmp(), "HISTCONV_TRACE=" + trace(), "PATH=/usr/bin:/bin"};
    std::vector<char*> argv = {const_cast<char*>(HISTCONV_BINARY)};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (auto& e : envStrings) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = ::fork();
    if (pid == 0) {
      int in = ::open("/dev/null", O_RDONLY);
      int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      ::dup2(in, 0);
      ::dup2(out, 1);
      ::dup2(err, 2);
      if (closedStdout) {
        int fds[2];
        if (::pipe(fds) != 0) ::_exit(127);
        ::close(fds[0]);
        ::dup2(fds[1], 1);
      }
      if (!cwd.empty() && ::chdir(cwd.c_str()) != 0) ::_exit(127);
      ::execve(HISTCONV_BINARY, argv.data(), envp.data());
      ::_exit(127);
    }
    Outcome o;
    int wstatus = 0;
    ::waitpid(pid, &wstatus, 0);
    o.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
    o.out = ReadTextFile(outPath);
    o.err = ReadTextFile(errPath);
    return o;
  }

  std::vector<std::string> Workspaces() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(tmp())) names.push_back(e.path().string());
    return names;
  }

  testing::TempDir dir;
};

const std::string kPrefix = "\nОперация не выполнена: ";

TEST_F(EndToEndTest, UsageTexts) {
  testing::TestEnv help, about;
  ShowHelp(help);
  ShowAbout(about);
  for (const auto& args : {std::vector<std::string>{}, {"--help"}, {"--help", "--about"}}) {
    Outcome o = Run(args);
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.out, help.ConsoleText());
  }
  Outcome o = Run({"--about"});
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.out, about.ConsoleText());
  EXPECT_TRUE(o.err.empty());
}

TEST_F(EndToEndTest, FailuresExitWithTheLowEightBitsOfTheirCode) {
  WriteTextFile(dir.File("a.txt"), "x");
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out;
  };
  const Case cases[] = {
      {{"--save_his"}, 244, kPrefix + "не введен путь к файлу. Для дополнительной информации введите \"--help\"\n"},
      {{"-src", dir.File("no/x.htr")}, 247, kPrefix + "не удается найти указанный путь :" + dir.File("no/x.htr") + "\n"},
      {{"-src", dir.File("a.txt")}, 246, kPrefix + "не поддерживается расширение .txt\n"},
      {{"-src", dir.File("A.HTR")}, 246, kPrefix + "не поддерживается расширение .HTR\n"},
      {{"-src", dir.File("a.htr"), "-enddt", "2014.13.01_00-00-00"}, 245,
       kPrefix + "не верный формат времени. Для дополнительной информации введите \"--help\"\n"},
      {{"-src", dir.File("a.htr")}, 254, kPrefix + "не найден файл журнала .htr " + dir.File("a.htr") + "\n"},
      {{"-src", dir.File("a.his")}, 253, kPrefix + "не найден файл журнала .his " + dir.File("a.his") + "\n"},
      {{"-src", dir.File("a.his"), "-out", "x"}, 243, "Что-то пошло не так.\n"},
  };
  for (const Case& c : cases) {
    Outcome o = Run(c.args);
    EXPECT_EQ(o.status, c.status) << c.out;
    EXPECT_EQ(o.out, c.out);
  }
  // The unsupported extensions left their trace lines; no check made a workspace.
  EXPECT_EQ(ReadTextFile(trace()), ".txt: Расширение! \n.HTR: Расширение! \n");
  EXPECT_TRUE(Workspaces().empty());
}

TEST_F(EndToEndTest, ArchiveEndingsBeforeTheHistoryDatabase) {
  const std::string start = "Начало конвертации .htr-файла в формат Ormelia.Xml\n\nРаспаковка архива...\n";
  // A corrupt archive, given as a bare name in the current folder.
  WriteTextFile(dir.File("BAD.htr"), "not an archive");
  Outcome bad = Run({"-src", "BAD.htr"}, dir.path());
  EXPECT_EQ(bad.status, 252);
  EXPECT_EQ(bad.out, start + kPrefix + "ошибка распаковки файла .htr \n");
  // Its workspace stays for inspection, private and owned by the finished run.
  std::vector<std::string> left = Workspaces();
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(fs::status(left[0]).permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_TRUE(fs::exists(left[0] + "/.histconv_owner"));

  // An empty inner archive is an unpacking failure, even with an XML beside it.
  testing::WriteArchive(dir.File("HOLLOW.htr"), "zip", {{"HOLLOW", ""}, {"dump.xml", "<ormelia/>"}});
  Outcome hollow = Run({"-src", dir.File("HOLLOW.htr")});
  EXPECT_EQ(hollow.status, 252);
  EXPECT_EQ(hollow.out, start + kPrefix + "ошибка распаковки файла .htr \n");

  auto files = testing::HistoryFiles();
  files["dump.xml"] = "<export><x:ormelia xmlns:x=\"urn:x\"/></export>";
  files["readme.txt"] = "kept";
  std::string source = testing::MakeHistoryArchive(dir.path(), "OLD.htr", files);
  Outcome old = Run({"-src", source});
  EXPECT_EQ(old.status, 248);
  EXPECT_EQ(old.out, start + kPrefix + "несовместимая версия htr-файла \n");
  // The run removed the leftover of the finished run before it; its own stays, holding
  // what the rejection did not remove.
  left = Workspaces();
  ASSERT_EQ(left.size(), 1u);
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(left[0])) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{".histconv_owner", "OLD", "readme.txt"}));

  // An archive whose XML is named in capitals: no dictionary export XML, -1, nothing said.
  files = testing::HistoryFiles();
  files["DUMP.XML"] = files["dump.xml"];
  files.erase("dump.xml");
  source = testing::MakeHistoryArchive(dir.path(), "CAPS.htr", files, "zip", "zip");
  Outcome caps = Run({"-src", source});
  EXPECT_EQ(caps.status, 255);
  EXPECT_EQ(caps.out, start);
}

// A console that nobody reads any more does not end the run half-way.
TEST_F(EndToEndTest, ClosedConsoleStillFinishesTheConversion) {
  const std::string source = dir.File("s.his");
  fs::copy_file(std::string(HISTCONV_SOURCE_DIR) + "/examples/sample.his", source);
  const Outcome o = Run({"-src", source, "-out", dir.File("o.xml"), "-rept", dir.File("r.txt")}, "",
                        /*closedStdout=*/true);
  EXPECT_EQ(o.status, 0);
  EXPECT_TRUE(fs::exists(dir.File("o.xml")));
  EXPECT_TRUE(fs::exists(dir.File("r.txt")));
}

}  // namespace
}  // namespace histconv
