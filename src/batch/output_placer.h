// Puts the outputs of a conversion, made in a folder of its own, under their names below the
// output folder: a name that a file made outside this batch already holds is never taken
// (unless --force), and two sources of one batch never take the same name.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "batch/journal.h"
#include "platform/env.h"

namespace histconv::batch {

enum class OutputKind { kExport, kReport, kLog };

struct StagedOutput {
  OutputKind kind;
  std::string staged;     // the file as the conversion made it
  std::string relative;   // its name below the output folder, "/" separators
  std::string problem;    // after Claim: why it may not be put there; empty when it may
};

class OutputPlacer {
 public:
  OutputPlacer(Env& env, std::string folder, const Journal& journal, bool force)
      : env_(env), folder_(std::move(folder)), journal_(journal), force_(force) {}

  // Decides for each output whether it may take its name, and keeps the names it may for
  // this source: a name is free, or holds a file that this batch made (the journal names
  // it) or that --force lets go. Safe on any thread.
  void Claim(std::vector<StagedOutput>& outputs, const std::string& source);

  // Moves the outputs that may take their names there (folders made as needed); an output
  // that cannot be moved gets its problem. Returns whether every output is in place.
  bool Move(std::vector<StagedOutput>& outputs);

  // The system's path of an output.
  std::string PathOf(const std::string& relative) const;

 private:
  Env& env_;
  const std::string folder_;
  const Journal& journal_;
  const bool force_;
  std::mutex mutex_;
  std::map<std::string, std::string> claimed_;   // output -> the source that took it
};

}  // namespace histconv::batch
