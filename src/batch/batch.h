// One batch: the files of the sources converted by histconv, several at a time, into the
// output folder, with the journal kept, the table of outcomes written at the end and the
// console told how it goes.
//
// The output folder holds, besides the outputs of every file below their folders:
//   histbatch-journal.jsonl          the journal (batch/journal.h)
//   summary.json, .csv, .html        the table of outcomes of the last run
//   .histbatch/lock                  while a batch runs (batch/output_lock.h)
//   .histbatch/work/<n>/             the folder of a conversion while it runs
// A conversion writes only in its own folder; its outputs are moved under their names once
// histconv has ended and the journal holds the file's line, so that a name never holds a
// partial output. An interrupt ends the children, records nothing of the files they were
// converting and removes their folders.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "batch/options.h"
#include "batch/running_children.h"
#include "platform/env.h"

namespace histconv::batch {

struct BatchEnd {
  int code = 0;               // common/exit_codes.h, kBatch*
  bool interrupted = false;   // the batch stopped on an interrupt (its code then means nothing)
};

class Batch {
 public:
  // histconv: the program to run on each file. graceMs: how long a child asked to end (an
  // interrupt, the time limit) may take before it is killed.
  Batch(Env& env, Options options, std::string histconv, int64_t graceMs = 3000);

  BatchEnd Run();

  // Ends the batch as soon as its children have ended. Safe on any thread, at any time.
  void Interrupt() { children_.Interrupt(); }

 private:
  Env& env_;
  const Options options_;
  const std::string histconv_;
  const int64_t graceMs_;
  RunningChildren children_;
};

}  // namespace histconv::batch
