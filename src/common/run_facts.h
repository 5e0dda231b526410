// The facts of one histconv run that a program running it (histbatch) reads back: what the
// export wrote, the settings numbers, and the lines that told why a run failed or what of a
// history could not be read (the exit code tells the rest). histconv writes them, when the
// environment variable HISTCONV_SUMMARY names a file, after its last console line; its
// console, outputs and exit code are the same with or without it.
//
// The file is UTF-8, one "name=value" line per fact that is known (a line end in a value
// becomes a blank), so that a later fact may be added without changing a reader.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace histconv {

inline constexpr const char* kRunFactsVariable = "HISTCONV_SUMMARY";

struct RunFacts {
  std::optional<uint64_t> records;   // object elements of the export XML
  std::string firstTime, lastTime;   // the exported rows' least and greatest time, as stored
  std::optional<int64_t> well, cluster, field;   // of the settings snapshot
  std::string exportPath;            // the export XML written
  std::string cause;                 // the first cause line's text after "Причина: "
  std::string damage;                // the first line telling a history was not read whole

  bool operator==(const RunFacts&) const = default;
};

std::string RunFactsText(const RunFacts& facts);
// Lines it does not know, and values that do not read, are passed over.
RunFacts ParseRunFacts(std::string_view text);

}  // namespace histconv
