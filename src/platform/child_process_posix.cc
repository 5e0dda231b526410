// Child processes on POSIX: fork and execve, the child leading a process group of its own.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#ifdef __linux__
#include <linux/close_range.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#endif

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

#include "common/error.h"
#include "platform/system_env.h"
#include "platform/system_error_text.h"

extern char** environ;

namespace histconv {

namespace {

// A descriptor closed when it goes out of scope.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() { Reset(); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  void Reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

class PosixChild : public ChildProcess {
 public:
  explicit PosixChild(pid_t pid) : pid_(pid) {}
  ~PosixChild() override {
    if (!Wait(0)) {
      Kill();
      Wait(-1);
    }
  }

  int64_t Id() const override { return pid_; }

  // A negative timeout waits for as long as it takes.
  std::optional<ProcessEnd> Wait(int timeoutMs) override {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // Short sleeps, so that an end is seen within 2 ms (a batch of short conversions would
    // otherwise pay the wait on every file).
    std::chrono::microseconds pause(200);
    for (;;) {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        if (end_) return end_;
        int status = 0;
        const pid_t done = ::waitpid(pid_, &status, WNOHANG);
        if (done == pid_) {
          ProcessEnd end;
          if (WIFEXITED(status)) end.code = WEXITSTATUS(status);
          else if (WIFSIGNALED(status)) end.signal = WTERMSIG(status);
          end_ = end;
          return end_;
        }
        if (done < 0 && errno != EINTR) {
          // Not this process's child any more (nobody else reaps it here): it has ended.
          end_ = ProcessEnd{};
          return end_;
        }
      }
      if (timeoutMs >= 0 && std::chrono::steady_clock::now() >= deadline) return std::nullopt;
      std::this_thread::sleep_for(pause);
      pause = std::min(pause * 2, std::chrono::microseconds(2000));
    }
  }

  void Interrupt() override { Signal(SIGINT); }
  void Kill() override { Signal(SIGKILL); }

 private:
  // To the whole group, only while the child is not reaped: its id (and so the group's)
  // cannot have gone to another process before that.
  void Signal(int signal) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!end_) ::kill(-pid_, signal);
  }

  const pid_t pid_;
  std::mutex mutex_;
  std::optional<ProcessEnd> end_;
};

// What the child is given, made before the fork: after it, only calls that are safe in a
// copy of a process with other threads are made.
struct ExecTexts {
  std::vector<std::string> texts;
  std::vector<char*> pointers;
  char** Pointers() {
    pointers.clear();
    for (std::string& t : texts) pointers.push_back(t.data());
    pointers.push_back(nullptr);
    return pointers.data();
  }
};

ExecTexts ChildEnvironment(const ProcessStart& start) {
  ExecTexts env;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    const std::string entry = *e;
    const std::string name = entry.substr(0, entry.find('='));
    const bool replaced = std::any_of(start.environment.begin(), start.environment.end(),
                                      [&](const auto& v) { return v.first == name; });
    if (!replaced) env.texts.push_back(entry);
  }
  for (const auto& [name, value] : start.environment) env.texts.push_back(name + "=" + value);
  return env;
}

// In the child, before execve. Every call here is async-signal-safe.
[[noreturn]] void BecomeChild(const char* program, char** argv, char** envp, int input,
                              int output, int errorPipe, pid_t parent, const sigset_t& none) {
  ::setpgid(0, 0);
#ifdef __linux__
  // Ended with the thread that started it, should that end first (the batch killed).
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (::getppid() != parent) ::_exit(127);
#else
  (void)parent;
#endif
  // The program starts with the signals as a new process has them: the parent blocks its
  // interrupts for a thread of its own and ignores SIGPIPE.
  struct sigaction dfl;
  std::memset(&dfl, 0, sizeof dfl);
  dfl.sa_handler = SIG_DFL;
  for (int s : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) ::sigaction(s, &dfl, nullptr);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  if (::dup2(input, STDIN_FILENO) < 0 || ::dup2(output, STDOUT_FILENO) < 0 ||
      ::dup2(output, STDERR_FILENO) < 0) {
    const int error = errno;
    (void)!::write(errorPipe, &error, sizeof error);
    ::_exit(127);
  }
#if defined(__linux__) && defined(SYS_close_range) && defined(CLOSE_RANGE_CLOEXEC)
  // No descriptor of the parent (another child's output, say) goes on into the program.
  ::syscall(SYS_close_range, 3u, ~0u, CLOSE_RANGE_CLOEXEC);
#endif
  ::execve(program, argv, envp);
  const int error = errno;
  (void)!::write(errorPipe, &error, sizeof error);
  ::_exit(127);
}

}  // namespace

std::unique_ptr<ChildProcess> SystemEnv::StartProcess(const ProcessStart& start) {
  ExecTexts argv;
  argv.texts.push_back(start.program);
  for (const std::string& a : start.arguments) argv.texts.push_back(a);
  ExecTexts envp = ChildEnvironment(start);
  char** argvPointers = argv.Pointers();
  char** envpPointers = envp.Pointers();

  Fd input(::open("/dev/null", O_RDONLY | O_CLOEXEC));
  if (input.get() < 0) {
    throw Error("не удается открыть /dev/null: " + ErrnoText(errno));
  }
  Fd output(::open(start.outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (output.get() < 0) {
    throw Error("не удается создать файл " + start.outputPath + ": " + ErrnoText(errno));
  }
  int pipeFds[2];
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
    throw Error("не удается запустить " + start.program + ": " + ErrnoText(errno));
  }
  Fd errorRead(pipeFds[0]), errorWrite(pipeFds[1]);
  sigset_t none;
  sigemptyset(&none);
  const pid_t parent = ::getpid();

  const pid_t pid = ::fork();
  if (pid < 0) throw Error("не удается запустить " + start.program + ": " + ErrnoText(errno));
  if (pid == 0) {
    BecomeChild(start.program.c_str(), argvPointers, envpPointers, input.get(), output.get(),
                errorWrite.get(), parent, none);
  }
  // The group is set on both sides, so that it exists whichever runs first.
  ::setpgid(pid, pid);
  auto child = std::make_unique<PosixChild>(pid);
  errorWrite.Reset();
  int error = 0;
  ssize_t n;
  while ((n = ::read(errorRead.get(), &error, sizeof error)) < 0 && errno == EINTR) {
  }
  if (n == static_cast<ssize_t>(sizeof error)) {
    child->Wait(-1);
    throw Error("не удается запустить " + start.program + ": " + ErrnoText(error));
  }
  return child;
}

}  // namespace histconv
