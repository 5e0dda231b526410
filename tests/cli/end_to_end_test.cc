// The built tool, run as a user runs it, for the endings that need no history database.
#include <gtest/gtest.h>

#ifdef _WIN32
#include "support/windows_headers.h"
#else
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <filesystem>

#include "cli/archive_fixtures.h"
#include "cli/usage.h"
#include "platform/native_env.h"
#include "support/test_env.h"

namespace histconv {
namespace {

namespace fs = std::filesystem;
using testing::ReadTextFile;
using testing::WriteTextFile;

struct Outcome {
  int status = -1;   // the exit status the caller sees
  std::string out, err;
};

#ifdef _WIN32
constexpr const char* kLineEnd = "\r\n";
// Windows hands the caller the whole 32-bit code.
int StatusOf(int code) { return code; }

std::wstring Wide(const std::string& utf8) {
  if (utf8.empty()) return std::wstring();
  int n = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
  return out;
}

// One argument of a command line as CommandLineToArgvW and the C runtime split it.
std::wstring QuoteArgument(const std::wstring& arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring::npos) return arg;
  std::wstring out = L"\"";
  size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    if (c == L'"') out.append(backslashes * 2 + 1, L'\\');
    else out.append(backslashes, L'\\');
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, L'\\');
  return out + L"\"";
}

HANDLE InheritableFile(const std::string& path, DWORD access, DWORD disposition) {
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  return ::CreateFileW(Wide(path).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa,
                       disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}
#else
constexpr const char* kLineEnd = "\n";
// A POSIX shell sees the low eight bits of the code.
int StatusOf(int code) { return code & 0xFF; }
#endif

// A console text as the tool writes it: the line end that WriteLine records as "\n" is the
// platform's; a "\n" inside the text stays.
std::string Console(const std::vector<std::string>& recorded) {
  std::string out;
  for (const std::string& line : recorded) {
    if (!line.empty() && line.back() == '\n') out += line.substr(0, line.size() - 1) + kLineEnd;
    else out += line;
  }
  return out;
}
std::string Console(const std::string& line) { return Console(std::vector<std::string>{line}); }

class EndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override { fs::create_directories(tmp()); }
  std::string tmp() const { return dir.File("tmp"); }
  std::string trace() const { return dir.File("trace.log"); }

  // closedStdout: the console is a pipe whose reader has gone (as in `histconv ... | head -c1`).
  Outcome Run(const std::vector<std::string>& args, const std::string& cwd = "",
              bool closedStdout = false) {
    const std::string outPath = dir.File("stdout"), errPath = dir.File("stderr");
#ifdef _WIN32
    const std::wstring exe = Wide(HISTCONV_BINARY);
    std::wstring commandLine = QuoteArgument(exe);
    for (const auto& a : args) commandLine += L" " + QuoteArgument(Wide(a));
    // The caller's environment, with the temporary folder and the trace file of the test.
    std::wstring block;
    wchar_t* inherited = ::GetEnvironmentStringsW();
    for (const wchar_t* p = inherited; *p != L'\0'; p += std::wcslen(p) + 1) {
      std::wstring entry = p;
      std::wstring upper = entry.substr(0, entry.find(L'='));
      for (auto& c : upper) c = static_cast<wchar_t>(std::towupper(c));
      if (upper == L"TMP" || upper == L"TEMP" || upper == L"HISTCONV_TRACE") continue;
      block += entry + L'\0';
    }
    ::FreeEnvironmentStringsW(inherited);
    for (const std::string& e : {"TMP=" + tmp(), "TEMP=" + tmp(), "HISTCONV_TRACE=" + trace()}) {
      block += Wide(e) + L'\0';
    }
    block += L'\0';
    HANDLE in = InheritableFile("NUL", GENERIC_READ, OPEN_EXISTING);
    HANDLE out = InheritableFile(outPath, GENERIC_WRITE, CREATE_ALWAYS);
    HANDLE err = InheritableFile(errPath, GENERIC_WRITE, CREATE_ALWAYS);
    if (closedStdout) {
      HANDLE reader = nullptr, writer = nullptr;
      SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
      if (::CreatePipe(&reader, &writer, &sa, 0)) {
        ::CloseHandle(reader);
        ::CloseHandle(out);
        out = writer;
      }
    }
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = in;
    si.hStdOutput = out;
    si.hStdError = err;
    PROCESS_INFORMATION pi{};
    const std::wstring wcwd = Wide(cwd);
    Outcome o;
    if (::CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                         CREATE_UNICODE_ENVIRONMENT | CREATE_NO_WINDOW, block.data(),
                         cwd.empty() ? nullptr : wcwd.c_str(), &si, &pi)) {
      ::WaitForSingleObject(pi.hProcess, INFINITE);
      DWORD code = 0;
      ::GetExitCodeProcess(pi.hProcess, &code);
      o.status = static_cast<int>(code);
      ::CloseHandle(pi.hThread);
      ::CloseHandle(pi.hProcess);
    } else {
      ADD_FAILURE() << "cannot start " << HISTCONV_BINARY;
    }
    for (HANDLE h : {in, out, err}) ::CloseHandle(h);
#else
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
#endif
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
    EXPECT_EQ(o.out, Console(help.console));
  }
  Outcome o = Run({"--about"});
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.out, Console(about.console));
  EXPECT_TRUE(o.err.empty());
}

// The code itself on Windows; its low eight bits in a POSIX shell.
TEST_F(EndToEndTest, FailuresExitWithTheirCode) {
  WriteTextFile(dir.File("a.txt"), "x");
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string out;
  };
  const Case cases[] = {
      {{"--save_his"}, -12, kPrefix + "не введен путь к файлу. Для дополнительной информации введите \"--help\"\n"},
      {{"-src", dir.File("no/x.htr")}, -9, kPrefix + "не удается найти указанный путь :" + dir.File("no/x.htr") + "\n"},
      {{"-src", dir.File("a.txt")}, -10, kPrefix + "не поддерживается расширение .txt\n"},
      {{"-src", dir.File("A.HTR")}, -10, kPrefix + "не поддерживается расширение .HTR\n"},
      {{"-src", dir.File("a.htr"), "-enddt", "2014.13.01_00-00-00"}, -11,
       kPrefix + "не верный формат времени. Для дополнительной информации введите \"--help\"\n"},
      {{"-src", dir.File("a.htr")}, -2, kPrefix + "не найден файл журнала .htr " + dir.File("a.htr") + "\n"},
      {{"-src", dir.File("a.his")}, -3, kPrefix + "не найден файл журнала .his " + dir.File("a.his") + "\n"},
      {{"-src", dir.File("a.his"), "-out", "x"}, -13, "Что-то пошло не так.\n"},
  };
  for (const Case& c : cases) {
    Outcome o = Run(c.args);
    EXPECT_EQ(o.status, StatusOf(c.code)) << c.out;
    EXPECT_EQ(o.out, Console(c.out));
  }
  // The unsupported extensions left their trace lines; no check made a workspace.
  EXPECT_EQ(ReadTextFile(trace()), Console(std::vector<std::string>{".txt: Расширение! \n", ".HTR: Расширение! \n"}));
  EXPECT_TRUE(Workspaces().empty());
}

TEST_F(EndToEndTest, ArchiveEndingsBeforeTheHistoryDatabase) {
  const std::string start =
      Console(std::vector<std::string>{"Начало конвертации .htr-файла в формат Ormelia.Xml\n", "\nРаспаковка архива...\n"});
  const std::string unpackFailure = Console(kPrefix + "ошибка распаковки файла .htr \n");
  // A corrupt archive, given as a bare name in the current folder.
  WriteTextFile(dir.File("BAD.htr"), "not an archive");
  Outcome bad = Run({"-src", "BAD.htr"}, dir.path());
  EXPECT_EQ(bad.status, StatusOf(-4));
  EXPECT_EQ(bad.out, start + unpackFailure);
  // Its workspace stays for inspection, private and owned by the finished run.
  std::vector<std::string> left = Workspaces();
  ASSERT_EQ(left.size(), 1u);
  EXPECT_TRUE(NativeEnv().IsPrivateFolder(left[0]));
  EXPECT_TRUE(fs::exists(left[0] + "/.histconv_owner"));

  // An empty inner archive is an unpacking failure, even with an XML beside it.
  testing::WriteArchive(dir.File("HOLLOW.htr"), "zip", {{"HOLLOW", ""}, {"dump.xml", "<ormelia/>"}});
  Outcome hollow = Run({"-src", dir.File("HOLLOW.htr")});
  EXPECT_EQ(hollow.status, StatusOf(-4));
  EXPECT_EQ(hollow.out, start + unpackFailure);

  auto files = testing::HistoryFiles();
  files["dump.xml"] = "<export><x:ormelia xmlns:x=\"urn:x\"/></export>";
  files["readme.txt"] = "kept";
  std::string source = testing::MakeHistoryArchive(dir.path(), "OLD.htr", files);
  Outcome old = Run({"-src", source});
  EXPECT_EQ(old.status, StatusOf(-8));
  EXPECT_EQ(old.out, start + Console(kPrefix + "несовместимая версия htr-файла \n"));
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
  EXPECT_EQ(caps.status, StatusOf(-1));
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

// Both samples through folders and names outside ASCII, and through a path longer than the
// 260 characters of Windows' classic limit: the same export and report as through a plain
// folder, the export under its default name.
TEST_F(EndToEndTest, CyrillicAndLongPathsGiveTheSameFiles) {
  NativeEnv env;
  const std::string deep = dir.File(std::string(120, 'd') + "/" + std::string(120, 'e') + "/" +
                                    std::string(40, 'f'));
  for (const char* sample : {"sample.his", "sample.htr"}) {
    SCOPED_TRACE(sample);
    const std::string bytes = ReadTextFile(std::string(HISTCONV_SOURCE_DIR) + "/examples/" + sample);
    const std::string plain = dir.File("plain");
    env.MakeDirs(plain);
    WriteTextFile(plain + "/" + sample, bytes);
    ASSERT_EQ(Run({"-src", plain + "/" + sample, "-out", plain + "/o.xml", "-rept", plain + "/r.txt"}).status, 0);
    const std::string xml = ReadTextFile(plain + "/o.xml");
    const std::string report = ReadTextFile(plain + "/r.txt");
    ASSERT_FALSE(xml.empty());

    for (const std::string& folder : {dir.File("Папка данных"), deep}) {
      SCOPED_TRACE(folder.size());
      const std::string out = folder + "/Выгрузка";
      env.MakeDirs(out);
      WriteTextFile(folder + "/" + sample, bytes);
      const Outcome o = Run({"-src", folder + "/" + sample, "-out", out + "/", "-rept", folder + "/отчёт.txt"});
      ASSERT_EQ(o.status, 0) << o.out;
      const std::vector<std::string> written = env.ListFiles(out);
      ASSERT_EQ(written.size(), 1u);
      EXPECT_NE(written[0].find("_ЗАРЕЛ_"), std::string::npos) << written[0];
      EXPECT_EQ(ReadTextFile(out + "/" + written[0]), xml);
      EXPECT_EQ(ReadTextFile(folder + "/отчёт.txt"), report);
      env.RemoveTree(out);
    }
  }
}

}  // namespace
}  // namespace histconv
