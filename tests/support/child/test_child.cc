// A small program that the tests run as a child process (through Env::StartProcess), doing
// what its arguments say:
//   echo ARG...        each argument on a line of its own on the output, then "stderr" on the
//                      error output
//   env NAME           the variable's value on the output, or "(unset)"
//   exit N             ends with the code N
//   sleep MS           sleeps (an interrupt ends it as it ends any program)
//   stubborn MS        sleeps, taking no notice of interrupts
//   tree MS            starts "sleep MS" as a child of its own, prints that child's id, sleeps
//   -src PATH ...      stands in for histconv: the first word of the file at PATH says what
//                      to do: "hang" (sleeps an hour), "stubborn" (the same, deaf to
//                      interrupts), "crash" (aborts); anything else ends with 0
#include <cstdlib>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/command_line.h"
#include "platform/env.h"
#include "text/path_style.h"

namespace {

constexpr int kHour = 3600 * 1000;

int Act(histconv::Env& env, const std::string& what, int ms) {
  if (what == "sleep" || what == "hang") {
    env.SleepMs(ms);
  } else if (what == "stubborn") {
    env.OnInterrupt([] {});
    env.SleepMs(ms);
  } else if (what == "crash") {
    std::abort();
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  histconv::Env& env = histconv::Env::Default();
  const std::vector<std::string> args = histconv::ProgramArguments(argc, argv);
  if (args.empty()) return 2;
  const std::string& verb = args[0];
  if (verb == "echo") {
    for (size_t i = 1; i < args.size(); ++i) env.WriteLine(args[i]);
    env.WriteErrorLine("stderr");
    return 0;
  }
  if (verb == "env" && args.size() == 2) {
    env.WriteLine(env.EnvironmentVariable(args[1]).value_or("(unset)"));
    return 0;
  }
  if (verb == "exit" && args.size() == 2) return std::atoi(args[1].c_str());
  if ((verb == "sleep" || verb == "stubborn") && args.size() == 2) {
    return Act(env, verb, std::atoi(args[1].c_str()));
  }
  if (verb == "tree" && args.size() == 2) {
    // The grandchild's output is of no interest: the null device.
    const std::string null = histconv::kPathSeparator == '\\' ? "NUL" : "/dev/null";
    histconv::ProcessStart start{env.ExecutablePath(), {"sleep", args[1]}, null, {}};
    std::unique_ptr<histconv::ChildProcess> child = env.StartProcess(start);
    env.WriteLine(std::to_string(child->Id()));
    env.SleepMs(std::atoi(args[1].c_str()));
    return 0;
  }
  if (verb == "-src" && args.size() >= 2) {
    std::string word(16, '\0');
    if (histconv::StdioFile f = env.OpenFileForRead(args[1])) {
      word.resize(std::fread(word.data(), 1, word.size(), f.get()));
    }
    word = word.substr(0, word.find_first_of(" \r\n"));
    return Act(env, word, kHour);
  }
  return 2;
}
