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
};

// Every code the program can end with, in the order the documentation lists them.
inline constexpr std::array kExitCodes = {
    ExitCode{kDone, "kDone", "conversion finished, or the help or about text shown"},
    ExitCode{kPartlyRead, "kPartlyRead", "converted, but part of the history could not be read"},
    ExitCode{kNoDictionary, "kNoDictionary", "the unpacked archive holds no dictionary export XML"},
    ExitCode{kNoArchive, "kNoArchive", "the .htr source does not exist"},
    ExitCode{kNoDatabase, "kNoDatabase", "the .his source does not exist"},
    ExitCode{kUnpackFailed, "kUnpackFailed", "the archive or its inner archive cannot be unpacked"},
    ExitCode{kBuildFailed, "kBuildFailed", "the history database could not be built"},
    ExitCode{kDatabaseIncompatible, "kDatabaseIncompatible",
             "the history database cannot be read"},
    ExitCode{kArchiveIncompatible, "kArchiveIncompatible",
             "the archive's dictionary has no ormelia list, or its settings cannot be read"},
    ExitCode{kPathNotFound, "kPathNotFound",
             "the folder of the -src, -out or -rept path does not exist"},
    ExitCode{kExtensionUnsupported, "kExtensionUnsupported",
             "the source extension is neither .htr nor .his"},
    ExitCode{kBadDate, "kBadDate", "a -dt or -enddt value is not a date-time"},
    ExitCode{kNoSource, "kNoSource", "no -src"},
    ExitCode{kGenericFailure, "kGenericFailure", "any other failure"},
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

}  // namespace histconv
