// The exit codes of histconv (and, below, of histbatch): what a calling script reads from %ERRORLEVEL%, $LASTEXITCODE
// or $? (a POSIX shell sees the low 8 bits). Scripts in the field branch on these values, so
// they never change; the user documentation lists exactly the codes of kExitCodes, each
// with its meaning and what to do (a test compares the tables of both README files, of the
// manual pages and of the Windows README files with it).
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
  // The same advice as the English documents give it.
  std::string_view adviceEnglish;
};

// Every code the program can end with, in the order the documentation lists them.
inline constexpr std::array kExitCodes = {
    ExitCode{kDone, "kDone", "conversion finished, or the help or about text shown",
             "преобразование завершено, или показана справка",
             "ничего",
             "nothing"},
    ExitCode{kPartlyRead, "kPartlyRead", "converted, but part of the history could not be read",
             "преобразовано, но часть истории не прочитана",
             "выгрузка содержит то, что удалось прочитать; поток ошибок называет непрочитанное — пришлите исходный файл в поддержку",
             "the export holds what could be read; the error output names what could not — send the source file to support"},
    ExitCode{kNoDictionary, "kNoDictionary", "the unpacked archive holds no dictionary export XML",
             "в распакованном архиве нет XML-файла словаря",
             "проверьте, что это архив истории станции; выгрузите историю со станции заново",
             "check that the file is a station's history archive; download the history from the station again"},
    ExitCode{kNoArchive, "kNoArchive", "the .htr source does not exist",
             "файла .htr нет",
             "проверьте путь после -src",
             "check the path after -src"},
    ExitCode{kNoDatabase, "kNoDatabase", "the .his source does not exist",
             "файла .his нет",
             "проверьте путь после -src",
             "check the path after -src"},
    ExitCode{kUnpackFailed, "kUnpackFailed", "the archive or its inner archive cannot be unpacked",
             "архив или вложенный в него архив не распаковывается",
             "проверьте, что файл — архив истории и не повреждён, и что во временной папке хватает места (строка «Причина:» скажет, что из этого)",
             "check that the file is a history archive and not damaged, and that the temporary folder has room (the \"Причина:\" line tells which)"},
    ExitCode{kBuildFailed, "kBuildFailed", "the history database could not be built",
             "базу истории не удалось построить",
             "освободите место на диске или выгрузите историю со станции заново",
             "free disk space, or download the history from the station again"},
    ExitCode{kDatabaseIncompatible, "kDatabaseIncompatible",
             "the history database cannot be read",
             "базу истории нельзя прочитать",
             "проверьте, что файл .his не пуст, это база истории и она не повреждена; при возможности возьмите архив .htr",
             "check that the .his file is not empty, is a history database and is not damaged; take the .htr archive if you can"},
    ExitCode{kArchiveIncompatible, "kArchiveIncompatible",
             "the archive's dictionary has no ormelia list, or its settings cannot be read",
             "в словаре архива нет списка ormelia, или уставки не читаются",
             "выгрузите историю со станции заново вместе со словарём",
             "download the history from the station again, with its dictionary"},
    ExitCode{kPathNotFound, "kPathNotFound",
             "the folder of the -src, -out or -rept path does not exist",
             "папки пути -src, -out или -rept нет",
             "создайте папку или исправьте путь; имя файла без папки пишите как ./x.xml",
             "create the folder or correct the path; write a bare file name as ./x.xml"},
    ExitCode{kExtensionUnsupported, "kExtensionUnsupported",
             "the source extension is neither .htr nor .his",
             "расширение источника — не .htr и не .his",
             "укажите файл .htr или .his (расширение строчными буквами)",
             "give a .htr or .his file (extension in lower case)"},
    ExitCode{kBadDate, "kBadDate", "a -dt or -enddt value is not a date-time",
             "значение -dt или -enddt — не дата и время",
             "запишите дату в виде ГГГГ.ММ.ДД_чч-мм-сс, например 2016.10.25_12-00-00",
             "write the date as yyyy.MM.dd_HH-mm-ss, for example 2016.10.25_12-00-00"},
    ExitCode{kNoSource, "kNoSource", "no -src",
             "не указан -src",
             "укажите источник: -src \"путь\"",
             "give the source: -src \"path\""},
    ExitCode{kGenericFailure, "kGenericFailure", "any other failure",
             "любой другой сбой",
             "прочитайте строку «Причина:» в потоке ошибок и следуйте её совету",
             "read the \"Причина:\" line on the error output and do what it says"},
};

// The exit codes of histbatch, which converts many files by running histconv on each: how
// the batch as a whole ended. Documented with histconv's in every document that lists them.
inline constexpr int kBatchDone = 0;
inline constexpr int kBatchDamaged = 1;
inline constexpr int kBatchFailed = 2;
inline constexpr int kBatchNotRun = 3;

inline constexpr std::array kBatchExitCodes = {
    ExitCode{kBatchDone, "kBatchDone",
             "every file converted (histconv ended with 0 on each)",
             "все файлы преобразованы (histconv завершился с кодом 0 на каждом)",
             "ничего",
             "nothing"},
    ExitCode{kBatchDamaged, "kBatchDamaged",
             "every file converted, some over a damaged history (histconv's 1), none failed",
             "все файлы преобразованы, но в части из них история прочитана не полностью (код 1 histconv), ошибок нет",
             "строки с итогом «история повреждена» в summary.csv называют файлы — пришлите их в поддержку",
             "the rows marked damaged in summary.csv name the files: send them to support"},
    ExitCode{kBatchFailed, "kBatchFailed",
             "at least one file not converted (it failed, timed out or was not taken)",
             "хотя бы один файл не преобразован (ошибка, превышено время или файл не принят)",
             "причины — в summary.csv и в журналах <файл>.log; исправьте и запустите histbatch снова: готовые файлы он пропустит",
             "the causes are in summary.csv and the <file>.log logs; mend them and run histbatch again: it skips the files already done"},
    ExitCode{kBatchNotRun, "kBatchNotRun",
             "the batch could not run: bad arguments, no history in the sources, an output folder that cannot be used",
             "обработка не начата: неверные аргументы, в источниках нет историй, папку --out нельзя использовать",
             "прочитайте строку, которую напечатал histbatch, и исправьте команду",
             "read the line histbatch printed and mend the command"},
};

// Two entries with one value would make a script's branch ambiguous.
template <std::size_t N>
consteval bool ExitCodesAreDistinct(const std::array<ExitCode, N>& codes) {
  for (std::size_t i = 0; i < codes.size(); ++i) {
    for (std::size_t j = i + 1; j < codes.size(); ++j) {
      if (codes[i].value == codes[j].value) return false;
    }
  }
  return true;
}
static_assert(ExitCodesAreDistinct(kExitCodes), "two exit codes share a value");
static_assert(ExitCodesAreDistinct(kBatchExitCodes), "two batch exit codes share a value");

}  // namespace histconv
