// A program run as a child process: started with its arguments as a list (no shell reads
// them, so no text of a file name can become a command), its standard output and error
// output written into one file, its standard input empty (a child never waits for a key),
// with variables added to the environment it inherits. The child and every process it
// starts form one tree (a process group on POSIX, a job object on Windows) that is
// interrupted or ended as a whole.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace histconv {

struct ProcessStart {
  std::string program;                  // the executable file's path
  std::vector<std::string> arguments;   // without the program's own name
  // Receives the standard output and the error output (created, or emptied when it exists).
  std::string outputPath;
  // Set in the child's environment on top of those of this process (name, value).
  std::vector<std::pair<std::string, std::string>> environment;
};

// How a child ended.
struct ProcessEnd {
  // What the program returned: the low 8 bits on POSIX, the whole 32-bit code (as a signed
  // number) on Windows. Absent when a signal ended it.
  std::optional<int32_t> code;
  int signal = 0;   // the signal that ended it (POSIX); 0 otherwise
};

class ChildProcess {
 public:
  // A child that still runs is ended with its tree and waited for.
  virtual ~ChildProcess() = default;
  virtual int64_t Id() const = 0;
  // Waits at most timeoutMs milliseconds (0: only looks) for the end; absent while the child
  // runs. Once it has ended, every call gives the same end at once.
  virtual std::optional<ProcessEnd> Wait(int timeoutMs) = 0;
  // Asks the tree to end as Ctrl+C at a terminal would: SIGINT to the process group on
  // POSIX; Ctrl+Break to the process group on Windows (where only a child on this process's
  // console receives it). Nothing once the child has ended. Safe on any thread.
  virtual void Interrupt() = 0;
  // Ends the child and every process of its tree at once. Nothing once the child has ended.
  // Safe on any thread.
  virtual void Kill() = 0;
};

}  // namespace histconv
