#include "cli/run_facts_recorder.h"

#include <cstdio>

namespace histconv {

namespace {

constexpr std::string_view kCausePrefix = "Причина: ";

}  // namespace

RunFactsRecorder::RunFactsRecorder(Env& real) : ForwardingEnv(real) {
  path_ = real.EnvironmentVariable(kRunFactsVariable);
  if (path_ && path_->empty()) path_.reset();
}

void RunFactsRecorder::WriteErrorLine(std::string_view text) {
  if (path_ && facts_.cause.empty() && text.substr(0, kCausePrefix.size()) == kCausePrefix) {
    facts_.cause = text.substr(kCausePrefix.size());
  }
  ForwardingEnv::WriteErrorLine(text);
}

void RunFactsRecorder::WriteFacts(Stages& stages) {
  if (!path_) return;
  try {
    const std::vector<HistoryDamage> damage = stages.DamagedHistories();
    if (!damage.empty()) facts_.damage = damage.front().Line();
    if (const std::optional<ExportFacts> exported = stages.LastExport()) {
      facts_.exportPath = exported->xmlPath;
      if (exported->rows) {
        facts_.records = exported->rows->count;
        facts_.firstTime = exported->rows->firstTime;
        facts_.lastTime = exported->rows->lastTime;
      }
      // The snapshot's entries 0, 2 and 3: well, cluster, field.
      const std::vector<int32_t>& s = exported->snapshot;
      if (s.size() >= 4) {
        facts_.well = s[0];
        facts_.cluster = s[2];
        facts_.field = s[3];
      }
    }
    const std::string text = RunFactsText(facts_);
    StdioFile file = real_.CreateOrTruncateFile(*path_);
    std::fwrite(text.data(), 1, text.size(), file.get());
  } catch (const std::exception&) {
    // No facts: the caller goes by the exit code and the outputs.
  }
}

}  // namespace histconv
