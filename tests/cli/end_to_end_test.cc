// The built tool, run as a user runs it, for the endings that need no history database.
#include <gtest/gtest.h>

#ifdef _WIN32
#include "support/windows_headers.h"
#else
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <utility>

#include "archive/unpack.h"
#include "cli/usage.h"
#include "common/exit_codes.h"
#include "db/sqlite.h"
#include "histgen/archive_writer.h"
#include "histgen/generate.h"
#include "platform/command_line.h"
#include "platform/env.h"
#include "support/archive_fixtures.h"
#include "support/file_bytes.h"
#include "support/test_env.h"

namespace histconv {
namespace {

namespace fs = std::filesystem;
using testing::ReadFileBytes;
using testing::WriteFileBytes;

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
  // fileSizeLimit: the largest file the run may write (RLIMIT_FSIZE), as on a full disk.
  Outcome Run(const std::vector<std::string>& args, const std::string& cwd = "",
              bool closedStdout = false, long fileSizeLimit = -1) {
    const std::string outPath = dir.File("stdout"), errPath = dir.File("stderr");
#ifdef _WIN32
    if (fileSizeLimit >= 0) ADD_FAILURE() << "Windows sets no file size limit";
    std::vector<std::string> words{HISTCONV_BINARY};
    words.insert(words.end(), args.begin(), args.end());
    std::wstring commandLine = Wide(WindowsCommandLine(words));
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
    if (::CreateProcessW(Wide(HISTCONV_BINARY).c_str(), commandLine.data(), nullptr, nullptr, TRUE,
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
      if (fileSizeLimit >= 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit = {static_cast<rlim_t>(fileSizeLimit), static_cast<rlim_t>(fileSizeLimit)};
        ::setrlimit(RLIMIT_FSIZE, &limit);
      }
      ::execve(HISTCONV_BINARY, argv.data(), envp.data());
      ::_exit(127);
    }
    Outcome o;
    int wstatus = 0;
    ::waitpid(pid, &wstatus, 0);
    o.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
#endif
    o.out = ReadFileBytes(outPath);
    o.err = ReadFileBytes(errPath);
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
  WriteFileBytes(dir.File("a.txt"), "x");
  WriteFileBytes(dir.File("a.txt.his"), "not a database");
  struct Case {
    std::vector<std::string> args;
    int code;
    std::vector<std::string> out;   // the console lines
  };
  const Case cases[] = {
      {{"--save_his"}, -12, {kPrefix + "не введен путь к файлу. Для дополнительной информации введите \"--help\"\n"}},
      {{"-src", dir.File("no/x.htr")}, -9, {kPrefix + "не удается найти указанный путь :" + dir.File("no/x.htr") + "\n"}},
      {{"-src", dir.File("a.txt")}, -10, {kPrefix + "не поддерживается расширение .txt\n"}},
      {{"-src", dir.File("A.HTR")}, -10, {kPrefix + "не поддерживается расширение .HTR\n"}},
      {{"-src", dir.File("a.htr"), "-enddt", "2014.13.01_00-00-00"}, -11,
       {kPrefix + "не верный формат времени. Для дополнительной информации введите \"--help\"\n"}},
      {{"-src", dir.File("a.htr")}, -2, {kPrefix + "не найден файл журнала .htr " + dir.File("a.htr") + "\n"}},
      {{"-src", dir.File("a.his")}, -3, {kPrefix + "не найден файл журнала .his " + dir.File("a.his") + "\n"}},
      {{"-src", dir.File("a.his"), "-out", "x"}, -13, {"Что-то пошло не так.\n"}},
      {{"-src", dir.File("a.txt.his")}, -7,
       {"Начало конвертации .his-файла в формат Ormelia.Xml\n", "\nСоздание файла Ormelia.Xml...\n",
        kPrefix + "несовместимая версия his-файла \n"}},
  };
  for (const Case& c : cases) {
    Outcome o = Run(c.args);
    EXPECT_EQ(o.status, StatusOf(c.code)) << c.out.back();
    EXPECT_EQ(o.out, Console(c.out));
  }
  // The unsupported extensions left their trace lines; no check made a workspace.
  EXPECT_EQ(ReadFileBytes(trace()), Console(std::vector<std::string>{".txt: Расширение! \n", ".HTR: Расширение! \n"}));
  EXPECT_TRUE(Workspaces().empty());
}

TEST_F(EndToEndTest, ArchiveEndingsBeforeTheHistoryDatabase) {
  const std::string start =
      Console(std::vector<std::string>{"Начало конвертации .htr-файла в формат Ormelia.Xml\n", "\nРаспаковка архива...\n"});
  const std::string unpackFailure = Console(kPrefix + "ошибка распаковки файла .htr \n");
  // A corrupt archive, given as a bare name in the current folder.
  WriteFileBytes(dir.File("BAD.htr"), "not an archive");
  Outcome bad = Run({"-src", "BAD.htr"}, dir.path());
  EXPECT_EQ(bad.status, StatusOf(-4));
  EXPECT_EQ(bad.out, start + unpackFailure);
  // The cause is on the error output; the workspace is gone (the archive is what there is
  // to inspect).
  const std::string bare = std::string(".") + kPathSeparator + "BAD.htr";
  EXPECT_EQ(bad.err.rfind("Причина: распаковка " + bare + ": ", 0), 0u) << bad.err;
  EXPECT_NE(bad.err.find(": не удается открыть архив " + bare + ": неизвестный формат архива"),
            std::string::npos) << bad.err;
  EXPECT_TRUE(Workspaces().empty());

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
  // Its workspace stays, holding what the rejection did not remove (the inner archive went
  // once unpacked).
  std::vector<std::string> left = Workspaces();
  ASSERT_EQ(left.size(), 1u);
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(left[0])) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{".histconv_owner", "readme.txt"}));

  // An archive whose XML is named in capitals: no dictionary export XML, -1, nothing said.
  files = testing::HistoryFiles();
  files["DUMP.XML"] = files["dump.xml"];
  files.erase("dump.xml");
  source = testing::MakeHistoryArchive(dir.path(), "CAPS.htr", files, "zip", "zip");
  Outcome caps = Run({"-src", source});
  EXPECT_EQ(caps.status, StatusOf(-1));
  EXPECT_EQ(caps.out, start);

  // A dictionary whose parameter list the database cannot be built from: -5.
  files = testing::HistoryFiles();
  files["dump.xml"] = "<export><params_dictionary><item/></params_dictionary><ormelia/></export>";
  source = testing::MakeHistoryArchive(dir.path(), "DICT.htr", files);
  Outcome dict = Run({"-src", source});
  EXPECT_EQ(dict.status, StatusOf(-5));
  const std::string refused = Console(kPrefix + "нет доступа к файлу .htr \n");
  ASSERT_GE(dict.out.size(), start.size() + refused.size());
  EXPECT_EQ(dict.out.substr(0, start.size()), start);
  EXPECT_EQ(dict.out.substr(dict.out.size() - refused.size()), refused);
}

// A copy of the bundled archive under another name converts as the archive itself does, with
// a line that names the inner archive taken; a renamed archive of two inner archives ends
// with -4 and says what it holds. Neither names the workspace, which is gone.
TEST_F(EndToEndTest, ARenamedArchiveConverts) {
  const std::string sample = std::string(HISTCONV_SOURCE_DIR) + "/examples/sample.htr";
  const std::string renamed = dir.File("скв 345.htr");
  WriteFileBytes(renamed, ReadFileBytes(sample));
  for (const char* folder : {"original", "renamed"}) fs::create_directory(dir.File(folder));
  const std::string original = dir.File("original") + kPathSeparator;
  const std::string copy = dir.File("renamed") + kPathSeparator;
  ASSERT_EQ(Run({"-src", sample, "-out", original, "-rept", original + "r.txt"}).status, 0);
  const Outcome o = Run({"-src", renamed, "-out", copy, "-rept", copy + "r.txt"});
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.err, "Вложенного архива «скв 345» в архиве " + renamed +
                       " нет (вероятно, архив переименован): распаковывается единственный "
                       "вложенный архив «sample»" + kLineEnd);
  const std::vector<std::string> names = Env::Default().ListFiles(original);
  EXPECT_EQ(names.size(), 2u);
  for (const std::string& name : names) {
    EXPECT_TRUE(ReadFileBytes(copy + name) == ReadFileBytes(original + name)) << name;
  }
  EXPECT_TRUE(Workspaces().empty());

  // Two inner archives: which one is the history cannot be told.
  std::string inner;
  {
    const std::string unpacked = dir.File("unpacked");
    fs::create_directory(unpacked);
    // The inner archive of the sample, as its outer archive holds it.
    testing::TestEnv env;
    Failure why;
    ASSERT_TRUE(ExtractFlat(env, sample, unpacked + kPathSeparator, SpaceCheck::kNone, &why)) << why.cause;
    inner = ReadFileBytes(unpacked + kPathSeparator + "sample");
  }
  const std::string twice = dir.File("двойной.htr");
  testing::WriteArchive(twice, "7zip", {{"sample", inner}, {"sample2", inner}});
  const Outcome two = Run({"-src", twice});
  EXPECT_EQ(two.status, StatusOf(-4));
  EXPECT_EQ(two.err, "Причина: распаковка " + twice +
                         ": вложенного архива «двойной» в архиве нет (вероятно, архив "
                         "переименован), а вложенных архивов в нем несколько, и какой из них "
                         "взять, неизвестно; в архиве: «sample» (архив), «sample2» (архив)" +
                         kLineEnd +
                         "Что делать: верните архиву имя, под которым он выгружен со станции: "
                         "имя вложенного архива с расширением, например «sample.htr», и "
                         "запустите снова" + kLineEnd);
  EXPECT_TRUE(Workspaces().empty());
}

// Archives that fail under Cyrillic names: the cause line holds the path letter for letter
// (libarchive's own message would show a "?" for each of them on Windows) and says in
// Russian what is wrong with the file.
TEST_F(EndToEndTest, ArchiveFailuresShowCyrillicPathsIntact) {
  const std::string folder = dir.File("Архивы станций");
  Env::Default().MakeDirs(folder);
  const std::string bad = folder + kPathSeparator + "Плохой архив.htr";
  WriteFileBytes(bad, "this is no archive at all\r\n");
  const std::string cut =
      testing::MakeHistoryArchive(folder, "Обрыв.htr", testing::HistoryFiles("Обрыв"));
  const std::string bytes = ReadFileBytes(cut);
  WriteFileBytes(cut, bytes.substr(0, bytes.size() / 2));
  const std::pair<std::string, std::string> cases[] = {
      {bad, "неизвестный формат архива"},
      {cut, "архив поврежден"},
  };
  for (const auto& [source, reason] : cases) {
    SCOPED_TRACE(source);
    const Outcome o = Run({"-src", source});
    EXPECT_EQ(o.status, StatusOf(-4));
    EXPECT_EQ(o.err.rfind("Причина: распаковка " + source + ": ", 0), 0u) << o.err;
    EXPECT_NE(o.err.find(" архив " + source + ": " + reason), std::string::npos) << o.err;
    EXPECT_EQ(o.err.find('?'), std::string::npos) << o.err;
  }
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
  Env& env = Env::Default();
  const std::string deep = dir.File(std::string(120, 'd') + "/" + std::string(120, 'e') + "/" +
                                    std::string(40, 'f'));
  for (const char* sample : {"sample.his", "sample.htr"}) {
    SCOPED_TRACE(sample);
    const std::string bytes = ReadFileBytes(std::string(HISTCONV_SOURCE_DIR) + "/examples/" + sample);
    const std::string plain = dir.File("plain");
    env.MakeDirs(plain);
    WriteFileBytes(plain + "/" + sample, bytes);
    ASSERT_EQ(Run({"-src", plain + "/" + sample, "-out", plain + "/o.xml", "-rept", plain + "/r.txt"}).status, 0);
    const std::string xml = ReadFileBytes(plain + "/o.xml");
    const std::string report = ReadFileBytes(plain + "/r.txt");
    ASSERT_FALSE(xml.empty());

    for (const std::string& folder : {dir.File("Папка данных"), deep}) {
      SCOPED_TRACE(folder.size());
      const std::string out = folder + "/Выгрузка";
      env.MakeDirs(out);
      WriteFileBytes(folder + "/" + sample, bytes);
      const Outcome o = Run({"-src", folder + "/" + sample, "-out", out + "/", "-rept", folder + "/отчёт.txt"});
      ASSERT_EQ(o.status, 0) << o.out;
      const std::vector<std::string> written = env.ListFiles(out);
      ASSERT_EQ(written.size(), 1u);
      EXPECT_NE(written[0].find("_ЗАРЕЛ_"), std::string::npos) << written[0];
      EXPECT_EQ(ReadFileBytes(out + "/" + written[0]), xml);
      EXPECT_EQ(ReadFileBytes(folder + "/отчёт.txt"), report);
      env.RemoveTree(out);
    }
  }
}

// A generated history of 250 parameter records and 150 settings records, whose files a
// case may change before they are packed into H.htr the way the station packs them.
class DamagedHistoryTest : public EndToEndTest {
 protected:
  std::string Pack(const std::function<void(const histgen::Output&)>& change) {
    histgen::Options o;
    o.records = 250;
    o.setrecords = 150;
    o.params = 8;
    o.settings = 5;
    const std::string folder = dir.File("gen");
    fs::remove_all(folder);
    const histgen::Output out = histgen::Generate(o, folder, "H");
    change(out);
    std::vector<histgen::ArchiveEntry> files;
    for (const std::string& path : {out.xml, out.parhist, out.sethist}) {
      if (fs::exists(path)) files.push_back({fs::path(path).filename().string(), path});
    }
    histgen::WriteArchive(folder + "/H", files, histgen::ArchiveFormat::k7z, -1, 0);
    histgen::WriteArchive(out.htr, {{"H", folder + "/H"}}, histgen::ArchiveFormat::k7z, -1, 0);
    return out.htr;
  }
  static constexpr int kParamRecord = 4 * (8 + 6);
  static constexpr int kSettingRecord = 20 + 4 * 5;
};

size_t Objects(const std::string& xml) {
  size_t n = 0;
  for (size_t p = 0; (p = xml.find("<object", p)) != std::string::npos; ++p) ++n;
  return n;
}

void Resize(const std::string& path, std::uintmax_t size) { fs::resize_file(path, size); }

TEST_F(DamagedHistoryTest, PartlyReadHistoriesEndWithOne) {
  const std::string done = Console("\nГотово.\n");
  struct Case {
    const char* what;
    std::function<void(const histgen::Output&)> change;
    int status;
    size_t objects;
    std::string line;   // the error line
  };
  const Case cases[] = {
      {"whole", [](const histgen::Output&) {}, 0, 250, ""},
      {"a bad time stamp at record 230 of 250",
       [](const histgen::Output& h) {
         std::fstream f(h.parhist, std::ios::in | std::ios::out | std::ios::binary);
         f.seekp(229 * kParamRecord + 4);
         f.write("\xFF\xFF\xFF\xFF", 4);
       },
       1, 200,
       "История прочитана не полностью: H.parhist: записей в файле 250, сохранено 200; метка "
       "времени 4294967295 за пределами любой даты в записи 230"},
      {"a parameter history one byte short",
       [](const histgen::Output& h) { Resize(h.parhist, 250 * kParamRecord - 1); }, 1, 0,
       "История прочитана не полностью: H.parhist: записей в файле 249 и ещё 55 байт, сохранено 0; "
       "длина файла не кратна длине записи этого словаря (56 байт)"},
      {"no parameter history", [](const histgen::Output& h) { fs::remove(h.parhist); }, 1, 0,
       "История прочитана не полностью: H.parhist: файл отсутствует, сохранено 0"},
      {"a settings history cut after 120 records",
       [](const histgen::Output& h) { Resize(h.sethist, 120 * kSettingRecord + 7); }, 1, 250,
       "История прочитана не полностью: H.sethist: записей в файле 120 и ещё 7 байт, сохранено 100; "
       "файл обрывается на записи 121: длина файла не кратна длине записи этого словаря (40 байт)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string source = Pack(c.change);
    fs::remove(dir.File("out.xml"));
    Outcome o = Run({"-src", source, "-out", dir.File("out.xml"), "-rept", dir.File("r.txt")});
    EXPECT_EQ(o.status, c.status);
    EXPECT_EQ(o.out.substr(o.out.size() - done.size()), done);
    EXPECT_EQ(Objects(ReadFileBytes(dir.File("out.xml"))), c.objects);
    if (c.line.empty()) {
      EXPECT_EQ(o.err, "");
    } else {
      // The settings decoder's own message box comes first.
      const std::string line = Console(c.line + "\n");
      ASSERT_GE(o.err.size(), line.size());
      EXPECT_EQ(o.err.substr(o.err.size() - line.size()), line) << o.err;
      EXPECT_NE(ReadFileBytes(trace()).find(Console("ERROR " + c.line + "\n")), std::string::npos);
    }
    EXPECT_TRUE(Workspaces().empty());
  }
}

// No settings row stored: no snapshot to export with, the -8 line, and why. A settings
// history of no bytes ends exactly as a missing one: the same console, at the building.
TEST_F(DamagedHistoryTest, NoSettingsRowEndsWithMinusEight) {
  struct Case {
    const char* what;
    std::function<void(const histgen::Output&)> change;
    std::string line;   // the error line naming the settings history
  };
  const Case cases[] = {
      {"missing", [](const histgen::Output& h) { fs::remove(h.sethist); },
       "История прочитана не полностью: H.sethist: файл отсутствует, сохранено 0"},
      {"no bytes", [](const histgen::Output& h) { Resize(h.sethist, 0); },
       "История прочитана не полностью: H.sethist: файл пуст, сохранено 0"},
      {"cut in its first record", [](const histgen::Output& h) { Resize(h.sethist, 3); },
       "История прочитана не полностью: H.sethist: записей в файле 0 и ещё 3 байта, сохранено 0; "
       "файл обрывается на записи 1: длина файла не кратна длине записи этого словаря (40 байт)"},
      {"cut after 50 records", [](const histgen::Output& h) { Resize(h.sethist, 50 * kSettingRecord + 3); },
       ""},
  };
  std::optional<std::string> missingOut;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string source = Pack(c.change);
    Outcome o = Run({"-src", source, "-out", dir.File("out.xml")});
    EXPECT_EQ(o.status, StatusOf(-8));
    const std::string last = Console(kPrefix + "несовместимая версия htr-файла \n");
    ASSERT_GE(o.out.size(), last.size());
    EXPECT_EQ(o.out.substr(o.out.size() - last.size()), last);
    if (!missingOut) missingOut = o.out;
    EXPECT_EQ(o.out, *missingOut);
    EXPECT_NE(o.err.find("История прочитана не полностью: H.sethist: "), std::string::npos) << o.err;
    EXPECT_NE(o.err.find("сохранено 0"), std::string::npos) << o.err;
    if (!c.line.empty()) {
      EXPECT_NE(o.err.find(Console(c.line + "\n")), std::string::npos) << o.err;
    }
    // Then why there is no snapshot, and what to do.
    EXPECT_NE(o.err.find(Console("\nПричина: в истории уставок H.sethist нет ни одной целой записи")),
              std::string::npos) << o.err;
    EXPECT_NE(o.err.find(Console("\nЧто делать: ")), std::string::npos) << o.err;
    EXPECT_FALSE(fs::exists(dir.File("out.xml")));
    EXPECT_TRUE(Workspaces().empty());
  }
}

// A re-run that fails once its export is under way leaves the export of the earlier run as it
// was, byte for byte, under the given name and under the default one, and no file of its own.
TEST_F(EndToEndTest, AFailedReRunLeavesTheEarlierExportAsItWas) {
  const std::string source = dir.File("s.his");
  fs::copy_file(std::string(HISTCONV_SOURCE_DIR) + "/examples/sample.his", source);
  const std::vector<std::vector<std::string>> runs = {
      {"-src", source, "-out", dir.File("o.xml"), "-rept", dir.File("r.txt")},
      {"-src", source, "-rept", dir.File("r.txt")},   // the default name beside the source
  };
  for (const auto& args : runs) ASSERT_EQ(Run(args).status, 0);
  // A name that no attribute can bear: the export fails at its first row.
  {
    sql::Connection db(source, sql::Connection::Mode::kReadWrite);
    db.Exec("UPDATE ormelia SET Name = 'bad name' WHERE Name = 'prm6';");
  }
  // The files of the folder and their bytes, leaving out the test's own.
  auto folderFiles = [&] {
    std::map<std::string, std::string> files;
    for (const std::string& name : Env::Default().ListFiles(dir.path())) {
      if (name == "stdout" || name == "stderr" || name == "trace.log") continue;
      files[name] = ReadFileBytes(dir.File(name));
    }
    return files;
  };
  const std::map<std::string, std::string> before = folderFiles();
  ASSERT_EQ(before.size(), 4u);   // the source, the two exports, the report
  for (const auto& args : runs) {
    SCOPED_TRACE(args.size());
    const Outcome o = Run(args);
    EXPECT_EQ(o.status, StatusOf(kGenericFailure));
    const std::string last = Console("Что-то пошло не так.\n");
    ASSERT_GE(o.out.size(), last.size());
    EXPECT_EQ(o.out.substr(o.out.size() - last.size()), last);
    EXPECT_EQ(o.err.rfind("Причина: экспорт базы данных " + source + ": ", 0), 0u) << o.err;
    EXPECT_TRUE(folderFiles() == before);
  }
}

// The generic failure keeps its one console line; the error output names the failed
// operation, the path and the system's message.
TEST_F(EndToEndTest, GenericFailureUnderAFileSizeLimitNamesItsCause) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows sets no limit on the size of the files a process writes";
#endif
  const std::string source = dir.File("s.his");
  fs::copy_file(std::string(HISTCONV_SOURCE_DIR) + "/examples/sample.his", source);
  WriteFileBytes(dir.File("r.txt"), "the earlier report");
  WriteFileBytes(dir.File("o.xml"), "the earlier export");
  Outcome o = Run({"-src", source, "-out", dir.File("o.xml"), "-rept", dir.File("r.txt")}, "", false,
                  /*fileSizeLimit=*/4096);
  EXPECT_EQ(o.status, 243);
  const std::string last = Console("\nЧто-то пошло не так.\n");
  ASSERT_GE(o.out.size(), last.size());
  EXPECT_EQ(o.out.substr(o.out.size() - last.size()), last);
  EXPECT_EQ(o.err.rfind("Причина: экспорт базы данных " + source + ": не удается записать ", 0), 0u) << o.err;
  EXPECT_NE(o.err.find(": файл превысил допустимый размер\n"), std::string::npos) << o.err;
  EXPECT_NE(o.err.find("\nЧто делать: файл больше, чем позволяют диск с "), std::string::npos) << o.err;
  EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 2);
  // No temporary file is left; the export and the report of the earlier run are untouched.
  for (const auto& e : fs::directory_iterator(dir.path())) {
    EXPECT_EQ(e.path().filename().string().find(".histconv-"), std::string::npos) << e.path();
  }
  EXPECT_EQ(ReadFileBytes(dir.File("o.xml")), "the earlier export");
  EXPECT_EQ(ReadFileBytes(dir.File("r.txt")), "the earlier report");
}

// Hostile archives, through the real tool: entries that name places outside the
// workspace, links, devices, ten thousand entries, an inner archive that holds itself.
// Each ends with its code and line, and nothing is written outside the workspace.
TEST_F(EndToEndTest, HostileArchives) {
  const std::string inner = dir.File("inner.tar");
  auto history = testing::HistoryFiles("H");
  const std::string outside = dir.File("outside");
  fs::create_directory(outside);
  std::vector<testing::ArchiveEntry> hostile = {
      {"../escaped.txt", "x"},
      {"../../escaped2.txt", "x"},
      {outside + "/absolute.txt", "x"},
      {"..\\backslashed.txt", "x"},
      {"link", outside + "/linked.txt", testing::ArchiveEntry::kSymlink},
      {"sub/../../dotdot.txt", "x"},
      {"fifo", "", testing::ArchiveEntry::kFifo},
      {"hard", "/etc/passwd", testing::ArchiveEntry::kHardlink},
  };
  const std::string start = Console(
      std::vector<std::string>{"Начало конвертации .htr-файла в формат Ormelia.Xml\n", "\nРаспаковка архива...\n"});
  struct Case {
    const char* what;
    std::vector<testing::ArchiveEntry> outer;   // beside the inner archive "H" (if any)
    bool withInner;
    int status;
    std::string out;   // the end of stdout
  };
  std::vector<testing::ArchiveEntry> many;
  for (int i = 0; i < 10000; ++i) many.push_back({"f" + std::to_string(i), "x"});
  const Case cases[] = {
      {"hostile names only", hostile, false, StatusOf(-4), kPrefix + "ошибка распаковки файла .htr \n"},
      {"hostile names beside the inner archive", hostile, true, StatusOf(-8),
       kPrefix + "несовместимая версия htr-файла \n"},
      {"ten thousand entries", many, true, StatusOf(-8), kPrefix + "несовместимая версия htr-файла \n"},
  };
  // The inner archive: the history files (an ormelia list without items is still an
  // ormelia list, but the builder has nothing to export with: -8 from the snapshot), the
  // hostile entries again, and itself.
  std::vector<testing::ArchiveEntry> innerEntries = hostile;
  for (const auto& [name, content] : history) innerEntries.push_back({name, content});
  testing::WriteArchive(inner, "pax", innerEntries);
  const std::string self = ReadFileBytes(inner);
  innerEntries.push_back({"H", self});
  testing::WriteArchive(inner, "pax", innerEntries);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<testing::ArchiveEntry> outer = c.outer;
    if (c.withInner) outer.push_back({"H", ReadFileBytes(inner)});
    testing::WriteArchive(dir.File("H.htr"), "pax", outer);
    // What is already there stays: an earlier export under the output name.
    WriteFileBytes(dir.File("o.xml"), "an earlier export");
    Outcome o = Run({"-src", dir.File("H.htr"), "-out", dir.File("o.xml")});
    EXPECT_EQ(o.status, c.status);
    EXPECT_EQ(o.out.substr(0, start.size()), start);
    const std::string end = Console(c.out);
    ASSERT_GE(o.out.size(), end.size());
    EXPECT_EQ(o.out.substr(o.out.size() - end.size()), end);
    EXPECT_NE(o.err, "");   // the cause
    for (const char* name : {"escaped.txt", "escaped2.txt", "backslashed.txt", "dotdot.txt"}) {
      EXPECT_FALSE(fs::exists(dir.File(name)));
      EXPECT_FALSE(fs::exists(fs::path(dir.path()).parent_path() / name));
      EXPECT_FALSE(fs::exists(tmp() + "/" + name));
    }
    EXPECT_TRUE(fs::is_empty(outside));
    EXPECT_EQ(ReadFileBytes(dir.File("o.xml")), "an earlier export");
    EXPECT_TRUE(Workspaces().empty());
  }
}

}  // namespace
}  // namespace histconv
