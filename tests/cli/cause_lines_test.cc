// The cause line of a failed run, through the real stages: Russian words whatever failed
// (the system, SQLite or libarchive), the path as the user gave it, Cyrillic letters intact.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <functional>

#include "common/exit_codes.h"
#include "db/sqlite.h"
#include "cli/pipeline.h"
#include "cli/real_stages.h"
#include "platform/env.h"
#include "support/archive_fixtures.h"
#include "support/file_bytes.h"
#include "support/test_env.h"

namespace histconv {
namespace {

using testing::ReadFileBytes;
using testing::WriteFileBytes;

// The words of a cause line that are neither a path nor a file name nor the library's own
// detail in parentheses: what the program itself says.
std::string OwnWords(const std::string& line) {
  std::string unbracketed;
  int depth = 0;
  for (char c : line) {
    if (c == '(') ++depth;
    if (depth == 0) unbracketed += c;
    if (c == ')' && depth > 0) --depth;
  }
  std::string words;
  size_t at = 0;
  while (at < unbracketed.size()) {
    size_t end = unbracketed.find(' ', at);
    if (end == std::string::npos) end = unbracketed.size();
    const std::string token = unbracketed.substr(at, end - at);
    if (token.find_first_of("/\\.") == std::string::npos) words += token + " ";
    at = end + 1;
  }
  return words;
}

bool HasLatinLetter(const std::string& text) {
  for (char c : text) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
  }
  return false;
}

// Files created in the denied folder fail as the system fails them there; files created
// in the full folder take every byte and keep none (Linux: /dev/full).
class CauseEnv : public testing::TestEnv {
 public:
  explicit CauseEnv(std::string temp) : temp_(std::move(temp)) {}
  std::optional<std::string> TempDir() override { return temp_; }
  StdioFile CreateNewFile(const std::string& path) override {
    if (auto refused = Refuse(path)) return std::move(*refused);
    return TestEnv::CreateNewFile(path);
  }
  StdioFile CreateOrTruncateFile(const std::string& path) override {
    if (auto refused = Refuse(path)) return std::move(*refused);
    return TestEnv::CreateOrTruncateFile(path);
  }

  std::string denied;   // a folder where no file can be created
  std::string full;     // a folder on a full disk

 private:
  static bool Under(const std::string& path, const std::string& folder) {
    return !folder.empty() && path.rfind(folder, 0) == 0;
  }
  std::optional<StdioFile> Refuse(const std::string& path) {
    if (Under(path, denied)) {
      errno = EACCES;
      return StdioFile(nullptr);
    }
    if (Under(path, full)) return StdioFile(std::fopen("/dev/full", "wb"));
    return std::nullopt;
  }
  std::string temp_;
};

class CauseLinesTest : public ::testing::Test {
 protected:
  // A folder with a Cyrillic name, so that every path of the cases holds letters that a
  // narrow Windows call would turn into "?".
  std::string Folder() const { return dir.File("Архивы станций"); }
  std::string In(const std::string& name) const { return Folder() + kPathSeparator + name; }
  void SetUp() override { Env::Default().MakeDirs(Folder()); }

  testing::TempDir dir;
};

TEST_F(CauseLinesTest, FailuresAreToldInRussianWithTheirPaths) {
  const std::string sample =
      ReadFileBytes(std::string(HISTCONV_SOURCE_DIR) + "/examples/sample.his");
  ASSERT_FALSE(sample.empty());
  struct Case {
    const char* what;
    std::function<std::vector<std::string>(CauseEnv&)> arrange;   // the arguments
    int code;
    std::string path;        // named by the cause line
    std::string reason;      // the Russian description the line ends with or holds
    bool posixOnly = false;
  };
  const Case cases[] = {
      {"renamed: an archive without its inner archive",
       [&](CauseEnv&) {
         testing::WriteArchive(In("Без вложения.htr"), "zip", {{"dump.xml", "<ormelia/>"}});
         return std::vector<std::string>{"-src", In("Без вложения.htr")};
       },
       -4, In("Без вложения.htr"), "вероятно, архив переименован"},
      {"denied folder: the report",
       [&](CauseEnv& env) {
         WriteFileBytes(In("станция.his"), sample);
         env.denied = In("Закрытая");
         Env::Default().MakeDirs(env.denied);
         return std::vector<std::string>{"-src", In("станция.his"), "-out", In("выгрузка.xml"),
                                         "-rept", env.denied + kPathSeparator + "отчет.txt"};
       },
       kGenericFailure, In("Закрытая"), "доступ запрещен"},
      {"not a database",
       [&](CauseEnv&) {
         WriteFileBytes(In("текст.his"), std::string(4096, 'x'));
         return std::vector<std::string>{"-src", In("текст.his"), "-out", In("выгрузка.xml")};
       },
       -7, In("текст.his"), "файл не является базой данных"},
      {"not an archive",
       [&](CauseEnv&) {
         WriteFileBytes(In("Плохой архив.htr"), "this is no archive at all\r\n");
         return std::vector<std::string>{"-src", In("Плохой архив.htr")};
       },
       -4, In("Плохой архив.htr"), "неизвестный формат архива"},
      {"damaged archive: cut short",
       [&](CauseEnv&) {
         testing::MakeHistoryArchive(Folder(), "Обрыв.htr", testing::HistoryFiles("Обрыв"));
         const std::string source = In("Обрыв.htr");
         const std::string bytes = ReadFileBytes(source);
         WriteFileBytes(source, bytes.substr(0, bytes.size() / 2));
         return std::vector<std::string>{"-src", source};
       },
       -4, In("Обрыв.htr"), "архив поврежден"},
      {"disk full: the export",
       [&](CauseEnv& env) {
         WriteFileBytes(In("станция.his"), sample);
         env.full = In("Полный диск");
         Env::Default().MakeDirs(env.full);
         return std::vector<std::string>{"-src", In("станция.his"), "-out",
                                         env.full + kPathSeparator + "выгрузка.xml"};
       },
       kGenericFailure, In("станция.his"), "на диске нет свободного места", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
#ifdef _WIN32
    if (c.posixOnly) continue;
#endif
    const std::string temp = dir.File("tmp");
    Env::Default().MakeDirs(temp);
    CauseEnv env(temp + kPathSeparator);
    const std::vector<std::string> args = c.arrange(env);
    std::unique_ptr<Stages> stages = MakeRealStages(env);
    EXPECT_EQ(Main(env, args, *stages), c.code);
    std::string line;
    for (const std::string& l : env.error_lines) {
      if (l.rfind("Причина: ", 0) == 0) line = l;
    }
    ASSERT_FALSE(line.empty()) << ::testing::PrintToString(env.error_lines);
    EXPECT_NE(line.find(c.path), std::string::npos) << line;
    EXPECT_NE(line.find(c.reason), std::string::npos) << line;
    EXPECT_FALSE(HasLatinLetter(OwnWords(line))) << line;
    EXPECT_EQ(line.find('?'), std::string::npos) << line;
    Env::Default().RemoveTree(temp);
  }
}

// An exported item whose column the history lacks ends the run alike whatever its id: a
// parameter in the generic failure, a setting with -7, each with the column named, and no
// export written.
TEST_F(CauseLinesTest, AnItemWithoutItsColumnEndsAlikeForEveryId) {
  const std::string sample = std::string(HISTCONV_SOURCE_DIR) + "/examples/sample.his";
  const std::string source = In("станция.his");
  const std::string out = In("выгрузка.xml");
  for (const char* id : {"999", "-5", "0", "-9223372036854775808"}) {
    for (const char* item : {"prm6", "Cluster"}) {
      SCOPED_TRACE(std::string(item) + " " + id);
      WriteFileBytes(source, ReadFileBytes(sample));
      {
        sql::Connection db(source, sql::Connection::Mode::kReadWrite);
        db.Exec(std::string("UPDATE ormelia SET id_dictionary = ") + id + " WHERE Name = '" +
                item + "';");
      }
      testing::TestEnv env;
      std::unique_ptr<Stages> stages = MakeRealStages(env);
      const bool setting = std::string(item) == "Cluster";
      EXPECT_EQ(Main(env, {"-src", source, "-out", out}, *stages), setting ? -7 : kGenericFailure);
      ASSERT_FALSE(env.console.empty());
      EXPECT_EQ(env.console.back(), setting
                                        ? "\nОперация не выполнена: несовместимая версия his-файла \n"
                                        : "Что-то пошло не так.\n");
      const std::string missing = std::string("в базе данных нет столбца p") + id;
      const std::string where = setting ? source : "экспорт базы данных " + source;
      EXPECT_EQ(env.error_lines, std::vector<std::string>{"Причина: " + where + ": " + missing});
      EXPECT_FALSE(env.FileExists(out));
    }
  }
}

}  // namespace
}  // namespace histconv
