// One row of the table of outcomes: a source file of the batch and how its conversion ended.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace histconv::batch {

enum class Outcome {
  kDone,           // histconv ended with 0
  kDamaged,        // histconv ended with 1: converted, part of the history not read
  kFailed,         // any other end, or the batch could not take the file or its outputs
  kTimeout,        // ended by the batch after the time limit
  kSkipped,        // converted by an earlier run from the same, unchanged source
  kNotConverted,   // an extension that differs from .htr or .his only in letter case
};

// The name in summary.json and the journal ("done", "damaged", ...), and back.
std::string_view OutcomeName(Outcome outcome);
std::optional<Outcome> OutcomeFromName(std::string_view name);
// The Russian text of the console and summary.csv.
std::string_view OutcomeText(Outcome outcome);

struct Row {
  std::string source;           // the path below its SOURCE argument, "/" separators
  std::string sourceArgument;   // the SOURCE argument it came from, as given
  uint64_t size = 0;
  std::string mtime;            // local time of the last write, "yyyy-MM-ddTHH:mm:ss"
  Outcome outcome = Outcome::kFailed;
  std::optional<int32_t> exitCode;   // histconv's; absent when none ran or it was ended
  std::string meaning;          // of the exit code, or of the batch's own ending, in Russian
  std::string cause;            // why it failed, or what of the history was not read
  std::optional<uint64_t> records;
  std::string firstTime, lastTime;   // as the history stores them, "yyyy.MM.dd HH:mm:ss"
  std::optional<int64_t> well, cluster, field;
  bool damaged = false;
  double seconds = 0;
  // Paths below the output folder, "/" separators; empty when there is none.
  std::string exportPath, reportPath, logPath;

  bool operator==(const Row&) const = default;
};

// Whether the file counts as converted (now or by an earlier run).
bool Converted(const Row& row);

// The batch's exit code over its rows (common/exit_codes.h, kBatch*): 2 when a row was not
// converted, else 1 when a history was damaged, else 0.
int BatchExitCode(const std::vector<Row>& rows);

// histconv's exit code from what the system passes on: on POSIX only its low 8 bits, which
// are taken back to the negative code of histconv's table they stand for.
int32_t HistconvCode(int32_t passed);

// The Russian meaning of one of histconv's exit codes; absent for a code not in its table.
std::optional<std::string> ExitCodeMeaning(int32_t code);

}  // namespace histconv::batch
