// What a whole run of the program leaves, gathered so that two runs of the same archive (two
// roads, two ways of building) can be compared byte for byte: the exit code, the console,
// the error lines, traces and message boxes, and every file left under the run's folder.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/test_env.h"

namespace histconv::testing {

// A recording environment whose temporary folder is the one given.
class TempFolderEnv : public TestEnv {
 public:
  explicit TempFolderEnv(std::string temp) : temp_(std::move(temp)) {}
  std::optional<std::string> TempDir() override { return temp_; }

 private:
  std::string temp_;
};

struct RunOutcome {
  int code = 0;
  std::string console;
  std::vector<std::string> errors, traces, boxes;
  std::map<std::string, std::string> files;   // every file left, by its path in the run's folder

  bool operator==(const RunOutcome&) const = default;
};

// The names a run makes up for itself (its workspace, its temporary files), made alike in
// a text so that two runs compare.
using Unnamer = std::function<std::string(const std::string&)>;
// What a left file is compared by: its bytes, unless told otherwise.
using FileContent = std::function<std::string(const std::string& path)>;

// Everything but the exit code: what env recorded, and the files under root (named from
// root, with "/" separators).
void GatherRun(const TestEnv& env, const std::string& root, const Unnamer& unnamed,
               const FileContent& content, RunOutcome& outcome);

// Expects the two runs to have ended alike; the labels name them in a failure.
void ExpectSameRun(const RunOutcome& a, const char* aLabel, const RunOutcome& b,
                   const char* bLabel);

}  // namespace histconv::testing
