// The facts file of a run (common/run_facts.h): the console of the run, watched for its cause
// line, and at the end the file written from what the run told and what its export wrote.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/stages.h"
#include "common/run_facts.h"
#include "platform/forwarding_env.h"

namespace histconv {

class RunFactsRecorder : public ForwardingEnv {
 public:
  // Watches only when the variable names a file; the console receives every text as it is.
  explicit RunFactsRecorder(Env& real);

  void WriteErrorLine(std::string_view text) override;

  // Writes the facts file, when one is asked for, from the stages of the run that ended.
  // A file that cannot be written is passed over: the run's own outputs are what counts.
  void WriteFacts(Stages& stages);

 private:
  std::optional<std::string> path_;
  RunFacts facts_;
};

}  // namespace histconv
