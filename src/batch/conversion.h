// The conversion of one file: histconv run as a child process on it, its outputs and its
// console (both outputs, in the log) made in a folder of the conversion's own, ended when it
// runs past the time limit or the batch is interrupted.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "batch/output_placer.h"
#include "batch/row.h"
#include "batch/running_children.h"
#include "batch/sources.h"
#include "platform/env.h"

namespace histconv::batch {

struct ConversionSetup {
  std::string histconv;               // the program
  std::vector<std::string> passed;    // -dt, -enddt, --save_his as given
  int64_t timeoutMs = 0;
  // After an interrupt (or the time limit), how long a child may take to end by itself
  // before it is killed.
  int64_t graceMs = 3000;
};

struct Conversion {
  bool interrupted = false;   // the batch was interrupted: nothing of it counts
  Row row;
  // What is to be put in place: the export and the report when histconv made them (exit
  // code 0 or 1), and the log.
  std::vector<StagedOutput> outputs;
};

// Runs histconv with "-src FILE -out STAGING/ -rept STAGING/<name>.report.txt" and the
// passed arguments, its console into STAGING/<name>.log and its facts file
// (common/run_facts.h) into STAGING. The staging folder exists and is empty.
Conversion ConvertFile(Env& env, const ConversionSetup& setup, const SourceFile& file,
                       const std::string& staging, RunningChildren& children);

// A time limit as the console and the table say it: "2 ч", "30 мин", "90 с".
std::string LimitText(int64_t ms);

}  // namespace histconv::batch
