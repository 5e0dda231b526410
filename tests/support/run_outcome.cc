/*
 * Collects what a run recorded and left on disk into a RunOutcome, then compares two of them part
 * by part. Run-specific names go through the Unnamer while gathering, so the comparison itself is
 * exact. The exit code is left for the caller to set.
 */
#include "support/run_outcome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "support/file_bytes.h"

namespace histconv::testing {

void GatherRun(const TestEnv& env, const std::string& root, const Unnamer& unnamed,
               const FileContent& content, RunOutcome& outcome) {
  outcome.console = unnamed(env.ConsoleText());
  const std::pair<const std::vector<std::string>*, std::vector<std::string>*> lists[] = {
      {&env.error_lines, &outcome.errors}, {&env.traces, &outcome.traces},
      {&env.boxes, &outcome.boxes}};
  for (const auto& [from, to] : lists) {
    for (const std::string& line : *from) to->push_back(unnamed(line));
  }
  for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
    if (!e.is_regular_file()) continue;
    const std::string path = e.path().string();
    // The separator after root stays: root "/tmp/r" and file "/tmp/r/out/a.txt" give "/out/a.txt".
    // The Unnamer still sees the platform's own separators here.
    std::string name = unnamed(path.substr(root.size()));
    std::replace(name.begin(), name.end(), '\\', '/');
    outcome.files[name] = content ? content(path) : ReadFileBytes(path);
  }
}

void ExpectSameRun(const RunOutcome& a, const char* aLabel, const RunOutcome& b,
                   const char* bLabel) {
  SCOPED_TRACE(std::string(aLabel) + " against " + bLabel);
  EXPECT_EQ(a.code, b.code);
  EXPECT_EQ(a.console, b.console);
  EXPECT_EQ(a.errors, b.errors);
  EXPECT_EQ(a.traces, b.traces);
  EXPECT_EQ(a.boxes, b.boxes);
  for (const auto& [name, content] : b.files) {
    auto it = a.files.find(name);
    if (it == a.files.end()) {
      ADD_FAILURE() << name << " is left only by " << bLabel;
    } else {
      // EXPECT_TRUE on the comparison keeps whole file contents out of the failure message.
      EXPECT_TRUE(it->second == content) << name << " differs";
    }
  }
  // Contents were compared above, so this pass looks only for files that b lacks.
  for (const auto& [name, content] : a.files) {
    EXPECT_TRUE(b.files.count(name)) << name << " is left only by " << aLabel;
  }
}

}  // namespace histconv::testing
