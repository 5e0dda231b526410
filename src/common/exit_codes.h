// The exit codes of histconv: what a calling script reads from %ERRORLEVEL%, $LASTEXITCODE
// or $? (a POSIX shell sees the low 8 bits). Scripts in the field branch on these values, so
// they never change; the user documentation lists exactly the codes of kExitCodes (a test
// compares the tables of both README files, of the manual pages and of the Windows README
// files with it).
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace histconv {

// Conversion finished, or the help or about text was shown.
inline constexpr int kDone = 0;
// Conversion finished although part of the history could not be read: the export holds
// what was stored, and the error output names what was not.
inline constexpr int kPartlyRead = 1;
inline constexpr int kNoDictionary = -1;
inline constexpr int kNoArchive = -2;
inline constexpr int kNoDatabase = -3;
inline constexpr int kUnpackFailed = -4;
inline constexpr int kBuildFailed = -5;
inline constexpr int kDatabaseIncompatible = -7;
inline constexpr int kArchiveIncompatible = -8;
inline constexpr int kPathNotFound = -9;
inline constexpr int kExtensionUnsupported = -10;
inline constexpr int kBadDate = -11;
inline constexpr int kNoSource = -12;
// A failure that no stage handled ("Что-то пошло не так.").
inline constexpr int kGenericFailure = -13;

struct ExitCode {
  int value;
  std::string_view name;
  std::string_view meaning;
  // The meaning as the Russian documents and outcome tables give it.
  std::string_view russian;
  // What the user does about it, in Russian (the documents' "what to do" column).
  std::string_view advice;
};

// Every code the program can end with, in the order the documentation lists them.
inline constexpr std::array kExitCodes = {
    ExitCode{kDone, "kDone", "conversion finished, or the help or about text shown",
             "преобразование завершено, или показана справка",
             "ничего"},
    ExitCode{kPartlyRead, "kPartlyRead", "converted, but part of the history could not be read",
             "преобразовано, но часть истории не прочитана",
             "выгрузка содержит то, что удалось прочитать; поток ошибок называет непрочитанное — пришлите исходный файл в поддержку"},
    ExitCode{kNoDictionary, "kNoDictionary", "the unpacked archive holds no dictionary export XML",
             "в распакованном архиве нет XML-файла словаря",
             "проверьте, что это архив истории станции; выгрузите историю со станции заново"},
    ExitCode{kNoArchive, "kNoArchive", "the .htr source does not exist",
             "файла .htr нет",
             "проверьте путь после -src"},
    ExitCode{kNoDatabase, "kNoDatabase", "the .his source does not exist",
             "файла .his нет",
             "проверьте путь после -src"},
    ExitCode{kUnpackFailed, "kUnpackFailed", "the archive or its inner archive cannot be unpacked",
             "архив или вложенный в него архив не распаковывается",
             "проверьте, что файл — архив истории и не поврежден, и что во временной папке хватает места (строка «Причина:» скажет, что из этого)"},
    ExitCode{kBuildFailed, "kBuildFailed", "the history database could not be built",
             "базу истории не удалось построить",
             "освободите место на диске или выгрузите историю со станции заново"},
    ExitCode{kDatabaseIncompatible, "kDatabaseIncompatible",
             "the history database cannot be read",
             "базу истории нельзя прочитать",
             "проверьте, что файл .his не пуст, это база истории и она не повреждена; при возможности возьмите архив .htr"},
    ExitCode{kArchiveIncompatible, "kArchiveIncompatible",
             "the archive's dictionary has no ormelia list, or its settings cannot be read",
             "в словаре архива нет списка ormelia, или уставки не читаются",
             "выгрузите историю со станции заново вместе со словарем"},
    ExitCode{kPathNotFound, "kPathNotFound",
             "the folder of the -src, -out or -rept path does not exist",
             "папки пути -src, -out или -rept нет",
             "создайте папку или исправьте путь; имя файла без папки пишите как ./x.xml"},
    ExitCode{kExtensionUnsupported, "kExtensionUnsupported",
             "the source extension is neither .htr nor .his",
             "расширение источника — не .htr и не .his",
             "укажите файл .htr или .his (расширение строчными буквами)"},
    ExitCode{kBadDate, "kBadDate", "a -dt or -enddt value is not a date-time",
             "значение -dt или -enddt — не дата и время",
             "запишите дату в виде ГГГГ.ММ.ДД_чч-мм-сс, например 2016.10.25_12-00-00"},
    ExitCode{kNoSource, "kNoSource", "no -src",
             "не указан -src",
             "укажите источник: -src \"путь\""},
    ExitCode{kGenericFailure, "kGenericFailure", "any other failure",
             "любой другой сбой",
             "устраните причину, названную в строке «Причина:» (место на диске, права на папку, "
             "путь), и запустите снова"},
};

// Two entries with one value would make a script's branch ambiguous.
consteval bool ExitCodesAreDistinct() {
  for (std::size_t i = 0; i < kExitCodes.size(); ++i) {
    for (std::size_t j = i + 1; j < kExitCodes.size(); ++j) {
      if (kExitCodes[i].value == kExitCodes[j].value) return false;
    }
  }
  return true;
}
static_assert(ExitCodesAreDistinct(), "two exit codes share a value");

// The advice of an ending: what its line of the error output says when the failure itself
// tells nothing more particular.
constexpr std::string_view ExitCodeAdvice(int code) {
  for (const ExitCode& c : kExitCodes) {
    if (c.value == code) return c.advice;
  }
  return ExitCodeAdvice(kGenericFailure);
}

}  // namespace histconv
