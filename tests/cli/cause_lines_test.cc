// The lines of a failed run on the error output, through the real stages: the cause in
// Russian words whatever failed (the system, SQLite or libarchive), the path as the user gave
// it, Cyrillic letters intact; then what to do, naming the attribute and the value at fault,
// while the console lines and the exit code stay what they always were.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <functional>

#include "archive/history_keep.h"
#include "archive/unpack.h"
#include "common/exit_codes.h"
#include "db/sqlite.h"
#include "cli/pipeline.h"
#include "cli/real_stages.h"
#include "platform/env.h"
#include "platform/temp_folder_setting.h"
#include "support/archive_fixtures.h"
#include "support/file_bytes.h"
#include "support/russian_text.h"
#include "support/test_env.h"

namespace histconv {
namespace {

using testing::ForeignWords;
using testing::HasCyrillicLetter;
using testing::HasLatinLetter;
using testing::OwnWords;
using testing::ReadFileBytes;
using testing::WriteFileBytes;

// Files created in the denied folder fail as the system fails them there; files created
// in the full folder take every byte and keep none (Linux: /dev/full).
class CauseEnv : public testing::TestEnv {
 public:
  // Both tables pass a folder that already ends in the path separator, and TempDir() hands it on
  // unchanged.
  explicit CauseEnv(std::string temp) : temp_(std::move(temp)) {}
  std::optional<std::string> TempDir() override { return temp_; }
  StdioFile CreateNewFile(const std::string& path) override {
    // Refuse either throws, hands back a stream to use instead, or returns nothing, and only in
    // the last case does the real creation take place.
    if (auto refused = Refuse(path)) return std::move(*refused);
    return TestEnv::CreateNewFile(path);
  }
  // Refused just as in CreateNewFile, so a case does not depend on which of the two calls the code
  // under test picks for a given file.
  StdioFile CreateOrTruncateFile(const std::string& path) override {
    if (auto refused = Refuse(path)) return std::move(*refused);
    return TestEnv::CreateOrTruncateFile(path);
  }

  // While empty, this refuses nothing. A case sets it in its arrange step, after the environment
  // is built and before Main runs.
  std::string denied;   // a folder where no file can be created
  std::string full;     // a folder on a full disk

 private:
  // A comparison of the text from its first character, so the folder has to be spelled as it is in
  // the paths the run builds. The check for an empty folder is needed because every path starts
  // with the empty string, and an unset field would then refuse every file.
  static bool Under(const std::string& path, const std::string& folder) {
    return !folder.empty() && path.rfind(folder, 0) == 0;
  }
  std::optional<StdioFile> Refuse(const std::string& path) {
    if (Under(path, denied)) {
      // The error is thrown with a fixed EACCES instead of taking rights away from a real folder.
      // The outcome is therefore the same on every system, also for a user such as root whom
      // folder permissions do not stop.
      throw FileError::FromErrno("не удается создать " + path, EACCES);
    }
    // Opening /dev/full succeeds and its writes fail with ENOSPC. Since stdio buffers what it is
    // given, the failure may show only when the buffer is flushed or the file is closed, not at
    // the first write.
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
  // Joined with the platform's separator, because the same text serves both as an argument of the
  // run and as the path expected in its messages.
  std::string In(const std::string& name) const { return Folder() + kPathSeparator + name; }
  // The folder is made through the default environment, as no CauseEnv exists yet. The cases write
  // their sources straight into it.
  void SetUp() override { Env::Default().MakeDirs(Folder()); }

  testing::TempDir dir;
};

TEST_F(CauseLinesTest, FailuresAreToldInRussianWithTheirPaths) {
  // Read once and written out again by each case that needs a sound history, so the bundled
  // example itself is never the source of a run.
  const std::string sample =
      ReadFileBytes(std::string(HISTCONV_SOURCE_DIR) + "/examples/sample.his");
  // Without this stop, an example that could not be read would show up further down as wrong codes
  // and reasons that have nothing to do with the cases.
  ASSERT_FALSE(sample.empty());
  struct Case {
    const char* what;
    // Called with the environment of its own case before Main, so it can write the source files
    // and also set `denied` or `full`.
    std::function<std::vector<std::string>(CauseEnv&)> arrange;   // the arguments
    int code;
    // Looked for as a part of the line, so a folder is enough where the line names a file inside
    // it, as in the denied folder case.
    std::string path;        // named by the cause line
    std::string reason;      // the Russian description the line ends with or holds
    bool posixOnly = false;
  };
  const Case cases[] = {
      {"renamed: an archive without its inner archive",
       [&](CauseEnv&) {
         // The entry looked for inside an archive bears the archive's own name without its
         // extension. Here only dump.xml is present, which is no archive and cannot be taken in
         // its place.
         testing::WriteArchive(In("Без вложения.htr"), "zip", {{"dump.xml", "<ormelia/>"}});
         return std::vector<std::string>{"-src", In("Без вложения.htr")};
       },
       -4, In("Без вложения.htr"), "вероятно, архив переименован"},
      {"denied folder: the report",
       [&](CauseEnv& env) {
         WriteFileBytes(In("станция.his"), sample);
         // The folder must exist, or the run would end earlier with -9 for a missing path. It is
         // made through Env::Default(), which the refusals of CauseEnv do not reach, so only the
         // creation of the report fails.
         env.denied = In("Закрытая");
         Env::Default().MakeDirs(env.denied);
         return std::vector<std::string>{"-src", In("станция.his"), "-out", In("выгрузка.xml"),
                                         "-rept", env.denied + kPathSeparator + "отчет.txt"};
       },
       kGenericFailure, In("Закрытая"), "доступ запрещен"},
      {"not a database",
       [&](CauseEnv&) {
         // The file has content but lacks the header every SQLite database starts with. An empty
         // file would be told in other words, as the next test shows.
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
         // The first half keeps the start of a valid archive, so the format is still recognised
         // and the reason is damage, not an unknown format as in the case above.
         WriteFileBytes(source, bytes.substr(0, bytes.size() / 2));
         return std::vector<std::string>{"-src", source};
       },
       -4, In("Обрыв.htr"), "архив поврежден"},
      {"disk full: the export",
       [&](CauseEnv& env) {
         WriteFileBytes(In("станция.his"), sample);
         // The expected path is the source and not the export, because a failure while exporting
         // is told as the export of that database.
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
    // The full disk is played by /dev/full, which Windows does not have.
    if (c.posixOnly) continue;
#endif
    const std::string temp = dir.File("tmp");
    Env::Default().MakeDirs(temp);
    CauseEnv env(temp + kPathSeparator);
    // This must come before Main: it creates the files the arguments name and sets the folders
    // that CauseEnv consults at each creation.
    const std::vector<std::string> args = c.arrange(env);
    std::unique_ptr<Stages> stages = MakeRealStages(env);
    EXPECT_EQ(Main(env, args, *stages), c.code);
    std::string line;
    for (const std::string& l : env.error_lines) {
      // If several lines start this way, the last one is checked.
      if (l.rfind("Причина: ", 0) == 0) line = l;
    }
    // A fatal check, since the searches below would only repeat the same failure on an empty line.
    // It ends the whole test, so the later cases do not run.
    ASSERT_FALSE(line.empty()) << ::testing::PrintToString(env.error_lines);
    EXPECT_NE(line.find(c.path), std::string::npos) << line;
    EXPECT_NE(line.find(c.reason), std::string::npos) << line;
    // The check goes through OwnWords because the line quotes paths, and the Latin letters of a
    // name such as «Обрыв.htr» would fail it if the whole line were searched.
    EXPECT_FALSE(HasLatinLetter(OwnWords(line))) << line;
    // Neither the file names nor the reasons of the table contain a question mark, so one found
    // here stands for a letter that was lost.
    EXPECT_EQ(line.find('?'), std::string::npos) << line;
    Env::Default().RemoveTree(temp);
  }
}

// Every ending and warning of the table: the console exactly as the conversion always wrote
// it, the exit code, then on the error output the cause (or warning) line and right after it
// the line that says what to do, in Russian, naming the attribute and value at fault.
TEST_F(CauseLinesTest, EveryEndingSaysWhatToDo) {
  const std::string examples = std::string(HISTCONV_SOURCE_DIR) + "/examples/";
  const std::string sampleHis = ReadFileBytes(examples + "sample.his");
  const std::string sampleHtr = ReadFileBytes(examples + "sample.htr");
  ASSERT_FALSE(sampleHis.empty());
  ASSERT_FALSE(sampleHtr.empty());
  const std::string sep(1, kPathSeparator);
  // The advice for a bare name puts this in front of it, so that x.xml becomes ./x.xml on POSIX
  // and the path names a folder.
  const std::string here = "." + sep;
  const std::string fail = "\nОперация не выполнена: ";
  // Rows whose console text begins with this failed after the conversion had started. Rows that
  // begin with `fail` alone were turned down while the arguments were checked.
  const std::string hisStart = "Начало конвертации .his-файла в формат Ormelia.Xml\n"
                               "\nСоздание файла Ormelia.Xml...\n";
  const std::string hisDone = hisStart + "\nСоздание файла Ormelia.Xml завершено.\n"
                              "\nФормирование отчета...\n\nГотово.\n";
  const std::string htrStart = "Начало конвертации .htr-файла в формат Ormelia.Xml\n"
                               "\nРаспаковка архива...\n";
  const std::string badDate =
      fail + "не верный формат времени. Для дополнительной информации введите \"--help\"\n";
  // Kept without a trailing separator, because the advice on free space names the folder that way,
  // while the environment receives it with the separator added.
  const std::string temp = dir.File("tmp");
  struct Case {
    const char* what;
    // The arguments; may set up the environment and the files.
    std::function<std::vector<std::string>(CauseEnv&)> arrange;
    int code;
    std::string console;                // stdout, byte for byte; empty: as the same run without
                                        // the failure's cause (see `plain`)
    std::string first;                  // the line before the advice: its start
    // Every part must occur, in any order. The rest of the line is left open, so wording around
    // these parts may change without breaking the row.
    std::vector<std::string> told;      // what that line holds
    std::vector<std::string> advised;   // what the advice line holds
    // Filled in only where `console` is empty. The default lets the other rows leave it out.
    std::vector<std::string> plain = {};  // the arguments of that same run
  };
  // Writes the source and returns its full path, so a row can create its file in the middle of its
  // list of arguments.
  auto his = [&](const std::string& name, const std::string& bytes) {
    WriteFileBytes(In(name), bytes);
    return In(name);
  };
  const std::string out = In("выгрузка.xml");
  const std::string rept = In("отчет.txt");
  const Case cases[] = {
      {"a bare -out name",
       [&](CauseEnv&) { return std::vector<std::string>{"-src", his("s.his", sampleHis), "-out", "x.xml"}; },
       -9, fail + "не удается найти указанный путь :x.xml\n", "Причина: ",
       {"-out x.xml", "нет папки"}, {"-out " + here + "x.xml"}},
      {"a bare -rept name",
       [&](CauseEnv&) { return std::vector<std::string>{"-src", his("s.his", sampleHis), "-rept", "r.txt"}; },
       -9, fail + "не удается найти указанный путь :r.txt\n", "Причина: ",
       {"-rept r.txt"}, {"-rept " + here + "r.txt"}},
      {"a folder of -out that does not exist",
       [&](CauseEnv&) {
         // The folder is never created, so the run stops at the check of its paths, before the
         // first line about the conversion is printed.
         return std::vector<std::string>{"-src", his("s.his", sampleHis), "-out", In("Нет") + sep + "x.xml"};
       },
       -9, fail + "не удается найти указанный путь :" + In("Нет") + sep + "x.xml\n", "Причина: ",
       {"папки " + In("Нет") + " нет"}, {"создайте папку " + In("Нет"), "-out"}},
      {"an existing folder given to -out without its separator",
       [&](CauseEnv&) {
         // The path exists, so the check for a missing folder passes and the conversion starts. It
         // fails only when a file is to be created where the folder stands, hence the generic code
         // and not -9.
         Env::Default().MakeDirs(In("Выгрузки"));
         return std::vector<std::string>{"-src", his("s.his", sampleHis), "-out", In("Выгрузки")};
       },
       kGenericFailure, hisStart + "Что-то пошло не так.\n", "Причина: ", {In("Выгрузки")},
       {"-out " + In("Выгрузки") + sep + ")", "-out " + In("Выгрузки") + " — папка"}},
      {"an existing folder given to -rept",
       [&](CauseEnv&) {
         // The export is written before the report, so the console already says that the export is
         // finished when the report fails.
         Env::Default().MakeDirs(In("Отчеты"));
         return std::vector<std::string>{"-src", his("s.his", sampleHis), "-out", out, "-rept", In("Отчеты")};
       },
       kGenericFailure,
       hisStart + "\nСоздание файла Ormelia.Xml завершено.\n\nФормирование отчета...\nЧто-то пошло не так.\n",
       "Причина: ", {In("Отчеты")}, {"-rept " + In("Отчеты") + sep}},
      {"a date written with dashes",
       [&](CauseEnv&) { return std::vector<std::string>{"-src", his("s.his", sampleHis), "-dt", "2016-10-26"}; },
       -11, badDate, "Причина: ", {"-dt «2016-10-26»"},
       {"ГГГГ.ММ.ДД_чч-мм-сс", "-dt 2016.10.26_00-00-00"}},
      {"a word for -enddt",
       [&](CauseEnv&) { return std::vector<std::string>{"-src", his("s.his", sampleHis), "-enddt", "вчера"}; },
       -11, badDate, "Причина: ", {"-enddt «вчера»"},
       {"ГГГГ.ММ.ДД_чч-мм-сс", "-enddt 2014.05.12_15-14-12"}},
      {"too little free space in the temporary folder",
       [&](CauseEnv& env) {
         // Unpacking 198250 bytes would leave the reserve 98250 bytes short. The need is 64 MiB +
         // 198250 bytes, about 64.19 MiB, told as 65, and the free space is about 64.10 MiB, told
         // as 64. The need is rounded up and the free space down, otherwise the advice would ask
         // for 64 MiB and report 64 MiB free.
         env.free_space = kUnpackReserve + 100000;   // the inner archive is 198250 bytes
         WriteFileBytes(In("sample.htr"), sampleHtr);
         return std::vector<std::string>{"-src", In("sample.htr")};
       },
       -4, htrStart + fail + "ошибка распаковки файла .htr \n", "Причина: ",
       {"распаковка остановлена на sample: свободного места в", "осталось бы меньше 64 МиБ"},
       {"освободите место на диске с папкой " + temp + ": для sample нужно 65 МиБ свободного места",
        "а свободно 64 МиБ", std::string(TempFolderSetting())}},
      {"a damaged archive",
       [&](CauseEnv&) {
         WriteFileBytes(In("sample.htr"), sampleHtr.substr(0, sampleHtr.size() / 2));
         return std::vector<std::string>{"-src", In("sample.htr")};
       },
       -4, htrStart + fail + "ошибка распаковки файла .htr \n", "Причина: ", {"архив поврежден"},
       {"скопируйте его со станции заново"}},
      {"a file that is no archive",
       [&](CauseEnv&) {
         // Plain text has no archive signature, so the advice is to name another file in -src,
         // while the cut archive above is to be copied again.
         WriteFileBytes(In("sample.htr"), "these are the notes of a shift, not an archive\r\n");
         return std::vector<std::string>{"-src", In("sample.htr")};
       },
       -4, htrStart + fail + "ошибка распаковки файла .htr \n", "Причина: ", {"неизвестный формат архива"},
       {"укажите в -src архив истории"}},
      {"a renamed archive that holds several inner archives",
       [&](CauseEnv&) {
         testing::WriteArchive(In("inner"), "7zip", {{"dump.xml", "<ormelia/>"}});
         const std::string inner = ReadFileBytes(In("inner"));
         // Neither entry is called «скв 345», and both are archives, so there is no single
         // candidate to fall back on. The told line lists both, and the advice uses the first as
         // its example of a name.
         testing::WriteArchive(In("скв 345.htr"), "zip", {{"skv1", inner}, {"skv2", inner}});
         return std::vector<std::string>{"-src", In("скв 345.htr")};
       },
       -4, htrStart + fail + "ошибка распаковки файла .htr \n", "Причина: ",
       {"вероятно, архив переименован", "«skv1» (архив), «skv2» (архив)"},
       {"верните архиву имя", "«skv1.htr»"}},
      {"a renamed archive that holds no inner archive",
       [&](CauseEnv&) {
         // With no archive among the entries there is no name to give back, so the advice turns to
         // what -src should point to.
         testing::WriteArchive(In("скв 345.htr"), "zip", {{"dump.xml", "<ormelia/>"}});
         return std::vector<std::string>{"-src", In("скв 345.htr")};
       },
       -4, htrStart + fail + "ошибка распаковки файла .htr \n", "Причина: ",
       {"вероятно, архив переименован", "«dump.xml»"}, {"в -src указан архив истории"}},
      {"an empty .his",
       [&](CauseEnv&) { return std::vector<std::string>{"-src", his("s.his", ""), "-out", out}; },
       -7, hisStart + fail + "несовместимая версия his-файла \n", "Причина: ",
       {In("s.his") + ": файл пуст (0 байт)"}, {"скопирован не до конца", "-src"}},
      {"a .his that is no database",
       [&](CauseEnv&) { return std::vector<std::string>{"-src", his("s.his", std::string(4096, 'x')), "-out", out}; },
       -7, hisStart + fail + "несовместимая версия his-файла \n", "Причина: ",
       {In("s.his") + ": файл не является базой данных"}, {"не база данных SQLite", "-src"}},
      {"a damaged .his",
       [&](CauseEnv&) {
         // The first half still holds the database header, so the file is recognised as SQLite and
         // found damaged. The row above, with no header at all, gets a different reason and
         // different advice.
         return std::vector<std::string>{"-src", his("s.his", sampleHis.substr(0, sampleHis.size() / 2)), "-out", out};
       },
       -7, hisStart + fail + "несовместимая версия his-файла \n", "Причина: ",
       {In("s.his") + ": файл базы данных поврежден"}, {"база повреждена", "скопируйте его заново"}},
      {"--save_his into a folder that cannot be written",
       [&](CauseEnv& env) {
         WriteFileBytes(In("sample.htr"), sampleHtr);
         // Only creating files is refused, so the source in this folder can still be read. The
         // export, the report and the temporary folder lie outside it, which leaves the saved
         // database as the one file that fails, and the run still ends with 0.
         env.denied = Folder();
         Env::Default().MakeDirs(dir.File("Выгрузки"));
         return std::vector<std::string>{"-src", In("sample.htr"), "--save_his", "-out",
                                         dir.File("Выгрузки") + sep + "x.xml", "-rept",
                                         dir.File("Выгрузки") + sep + "r.txt"};
       },
       0, "", "Файл базы данных не сохранен: ", {In("sample.his"), "доступ запрещен"},
       {"в папку " + Folder() + " писать нельзя", "--save_his"},
       {"-src", In("sample.htr"), "-out", dir.File("Выгрузки") + sep + "x.xml", "-rept",
        dir.File("Выгрузки") + sep + "r.txt"}},
      {"a window after the history",
       [&](CauseEnv&) {
         // The last record of the sample is from 2016.10.26, so a window opening in 2020 holds
         // none. This is no failure: the console is that of a full run, and the warning goes to
         // the error output alone.
         return std::vector<std::string>{"-src", his("s.his", sampleHis), "-dt", "2020.01.01", "-out", out,
                                         "-rept", rept};
       },
       0, hisDone, "Предупреждение: ", {"-dt 2020.01.01", "нет ни одной записи"},
       {"последняя запись — 2016.10.26_23-59-00"}},
      {"a reversed window",
       [&](CauseEnv&) {
         // The advice offers the same two dates exchanged, which shows that both values were read
         // correctly and only their order is at fault.
         return std::vector<std::string>{"-src", his("s.his", sampleHis), "-dt", "2016.10.26", "-enddt",
                                         "2016.10.20", "-out", out, "-rept", rept};
       },
       0, hisDone, "Предупреждение: ", {"-dt 2016.10.26 позже, чем -enddt 2016.10.20"},
       {"-dt 2016.10.20 -enddt 2016.10.26"}},
      {"a missing .htr",
       [&](CauseEnv&) { return std::vector<std::string>{"-src", In("нет.htr")}; },
       -2, fail + "не найден файл журнала .htr " + In("нет.htr") + "\n", "Причина: ",
       {"в папке " + Folder() + " нет файла нет.htr"}, {"-src " + In("нет.htr")}},
      {"a missing .his",
       [&](CauseEnv&) { return std::vector<std::string>{"-src", In("нет.his")}; },
       -3, fail + "не найден файл журнала .his " + In("нет.his") + "\n", "Причина: ",
       {"нет файла нет.his"}, {"-src " + In("нет.his")}},
      {"an extension in capitals",
       [&](CauseEnv&) { return std::vector<std::string>{"-src", In("s.HIS")}; },
       -10, fail + "не поддерживается расширение .HIS\n", "Причина: ", {".HIS", In("s.HIS")},
       {"строчными", "-src " + In("s.his")}},
      {"no -src",
       [&](CauseEnv&) { return std::vector<std::string>{"--save_his"}; },
       -12, fail + "не введен путь к файлу. Для дополнительной информации введите \"--help\"\n",
       "Причина: ", {"нет атрибута -src"}, {"-src \""}},
      {"an attribute without its value",
       [&](CauseEnv&) { return std::vector<std::string>{"-src", his("s.his", sampleHis), "-dt"}; },
       kGenericFailure, "Что-то пошло не так.\n", "Причина: ", {"-dt нет значения"},
       {"допишите значение после -dt"}},
  };
  // Words of the advice that are neither Russian nor the names it quotes.
  const std::vector<std::string> names = {"TMPDIR", "TMP", "TEMP", "SQLite", "histconv", "xml",
                                          "txt", "htr", "his", "sample"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The rows share names such as s.his and выгрузка.xml, and some turn a name into a folder.
    // Emptying both places first keeps what one row left from deciding the outcome of the next.
    for (const std::string& folder : {Folder(), temp}) {
      Env::Default().RemoveTree(folder);
      Env::Default().MakeDirs(folder);
    }
    CauseEnv env(temp + kPathSeparator);
    const std::vector<std::string> args = c.arrange(env);
    std::unique_ptr<Stages> stages = MakeRealStages(env);
    EXPECT_EQ(Main(env, args, *stages), c.code);
    // A global that outlives the call to Main. It has to be cleared here, before the plain run
    // below, or that run and the rows after it would behave as if --save_his had been given.
    G_saveHisFlag = 0;
    std::string console = c.console;
    // The expected text comes from a second run without the failing option and with no folder
    // denied. That run must have nothing to say on the error output, which shows it to be a sound
    // model for the console.
    if (console.empty()) {
      CauseEnv plain(temp + kPathSeparator);
      std::unique_ptr<Stages> plainStages = MakeRealStages(plain);
      EXPECT_EQ(Main(plain, c.plain, *plainStages), c.code);
      EXPECT_TRUE(plain.error_lines.empty()) << ::testing::PrintToString(plain.error_lines);
      console = plain.ConsoleText();
    }
    EXPECT_EQ(env.ConsoleText(), console);
    // The told line, and right after it what to do.
    const std::vector<std::string>& lines = env.error_lines;
    // The size serves as "not found". With two lines, a told line at 0 passes the check below as 1
    // < 2. One at 1 has nothing after it, and a line never found is past the end, so both are
    // caught.
    size_t at = lines.size();
    for (size_t i = 0; i < lines.size(); ++i) {
      if (lines[i].rfind(c.first, 0) == 0) at = i;
    }
    if (at + 1 >= lines.size()) {
      ADD_FAILURE() << "no advice after the told line: " << ::testing::PrintToString(lines);
      // Goes on to the next row instead of ending the test, so one missing advice does not hide
      // the results of the others.
      continue;
    }
    for (const std::string& part : c.told) EXPECT_NE(lines[at].find(part), std::string::npos) << lines[at];
    const std::string& advice = lines[at + 1];
    EXPECT_EQ(advice.rfind("Что делать: ", 0), 0u) << advice;
    for (const std::string& part : c.advised) EXPECT_NE(advice.find(part), std::string::npos) << advice;
    // The label is cut off up to its colon first, since its own Russian words would otherwise
    // satisfy the check whatever the advice said.
    EXPECT_TRUE(HasCyrillicLetter(OwnWords(advice.substr(advice.find(':') + 1)))) << advice;
    // Comparing with an empty list, instead of testing for emptiness, makes a failure print the
    // words that were not expected.
    EXPECT_EQ(ForeignWords(advice, names), std::vector<std::string>{}) << advice;
    EXPECT_EQ(advice.find('?'), std::string::npos) << advice;
    // One told line and its advice for each thing told: nothing twice.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.rfind("Что делать: ", 0) == 0; }),
              1)
        << ::testing::PrintToString(lines);
  }
}

// An exported item whose column the history lacks ends the run alike whatever its id: a
// parameter in the generic failure, a setting with -7, each with the column named, and no
// export written.
TEST_F(CauseLinesTest, AnItemWithoutItsColumnEndsAlikeForEveryId) {
  const std::string sample = std::string(HISTCONV_SOURCE_DIR) + "/examples/sample.his";
  const std::string source = In("станция.his");
  const std::string out = In("выгрузка.xml");
  // The ids are kept as text because they go unchanged into the SQL and into the expected message.
  // The last one is the smallest 64-bit integer, which C++ cannot write as a plain literal.
  for (const char* id : {"999", "-5", "0", "-9223372036854775808"}) {
    for (const char* item : {"prm6", "Cluster"}) {
      SCOPED_TRACE(std::string(item) + " " + id);
      // A fresh copy for each round undoes the change of the round before. Otherwise prm6 would
      // still lack its column when the turn of Cluster comes, and the run could fail on the wrong
      // item.
      WriteFileBytes(source, ReadFileBytes(sample));
      {
        // The inner block closes this connection before Main opens the same file.
        sql::Connection db(source, sql::Connection::Mode::kReadWrite);
        db.Exec(std::string("UPDATE ormelia SET id_dictionary = ") + id + " WHERE Name = '" +
                item + "';");
      }
      testing::TestEnv env;
      std::unique_ptr<Stages> stages = MakeRealStages(env);
      const bool setting = std::string(item) == "Cluster";
      EXPECT_EQ(Main(env, {"-src", source, "-out", out}, *stages), setting ? -7 : kGenericFailure);
      // Fatal, because back() must not be called on an empty vector.
      ASSERT_FALSE(env.console.empty());
      EXPECT_EQ(env.console.back(), setting
                                        ? "\nОперация не выполнена: несовместимая версия his-файла \n"
                                        : "Что-то пошло не так.\n");
      // The column name is the letter p followed by the id as it stands, so -5 is told as p-5,
      // sign included.
      const std::string missing = std::string("в базе данных нет столбца p") + id;
      // A setting is reported against the file alone, while a parameter fails during the export
      // and its line says so.
      const std::string where = setting ? source : "экспорт базы данных " + source;
      // Fatal, as both lines are read by index below. The exact count also shows that the cause is
      // told once, with one advice.
      ASSERT_EQ(env.error_lines.size(), 2u) << ::testing::PrintToString(env.error_lines);
      EXPECT_EQ(env.error_lines[0], "Причина: " + where + ": " + missing);
      EXPECT_EQ(env.error_lines[1].rfind("Что делать: ", 0), 0u) << env.error_lines[1];
      // The name is shared by all eight rounds and never removed, so a file left by any of them
      // would fail this check from then on.
      EXPECT_FALSE(env.FileExists(out));
    }
  }
}

}  // namespace
}  // namespace histconv
