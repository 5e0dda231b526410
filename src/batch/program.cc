#include "batch/main.h"
#include "platform/command_line.h"

int main(int argc, char** argv) {
  histconv::Env& env = histconv::Env::Default();
  const histconv::batch::BatchEnd end = histconv::batch::BatchMain(
      env, histconv::ProgramArguments(argc, argv), histconv::batch::HistconvBeside(env),
      [&env](std::function<void()> interrupt) { env.OnInterrupt(std::move(interrupt)); });
  // After an interrupt, the end an interrupted program has, as histconv's.
  if (end.interrupted) env.EndAsInterrupted();
  return end.code;
}
