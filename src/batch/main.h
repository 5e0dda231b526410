// histbatch's entry point: the command line read, and the batch (or the merge) run.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "batch/batch.h"
#include "platform/env.h"

namespace histconv::batch {

// Hands the function that interrupts the batch to whoever reports interrupts (the real
// environment's OnInterrupt; a test keeps it to call itself). Called before any thread starts.
using InterruptHookup = std::function<void(std::function<void()> interrupt)>;

// Runs histbatch on its arguments (without the program's name); histconv is the program run
// on each file. A failure before the batch could start is one line on the console and ends
// with 3.
BatchEnd BatchMain(Env& env, const std::vector<std::string>& args, const std::string& histconv,
                   const InterruptHookup& hookup);

// Where histconv is: beside the running program, with the same extension (".exe" on Windows).
std::string HistconvBeside(Env& env);

}  // namespace histconv::batch
