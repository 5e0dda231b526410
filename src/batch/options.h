// The command line of histbatch.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace histconv::batch {

struct Shard {
  uint64_t index = 0;   // K, from 0 to count - 1
  uint64_t count = 1;   // N
};

struct Options {
  std::vector<std::string> sources;     // SOURCE arguments, in order; with merge, the folders
  std::vector<std::string> lists;       // --from LIST (each a file, or "-" for stdin)
  std::string out;                      // --out DIR
  std::optional<unsigned> jobs;         // --jobs N; absent: DefaultJobs
  int64_t timeoutMs = 2 * 3600 * 1000;  // --timeout
  std::vector<std::string> passed;      // -dt, -enddt (with values) and --save_his, for histconv
  bool force = false;
  std::optional<Shard> shard;
  bool merge = false;
  bool help = false;
};

// The files converted at once without --jobs: one more than the processors, so that a
// processor is never idle while a child reads or writes its files (measured on 2 cores:
// bench/README.md).
inline unsigned DefaultJobs(unsigned processors) { return processors + 1; }

// Reads the arguments (without the program's name). Throws Error with a Russian text that
// says what is wrong and what to write instead.
Options ParseOptions(const std::vector<std::string>& args);

// A time limit: a whole number of seconds, or one followed by s, m or h; absent when the
// text is none of these or not above 0.
std::optional<int64_t> ParseTimeoutMs(const std::string& text);

}  // namespace histconv::batch
