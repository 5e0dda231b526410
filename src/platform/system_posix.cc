// The system facet on POSIX: time, processors, the program's path and environment, random
// bytes, and interrupts.
#include <signal.h>
#include <pthread.h>
#include <sched.h>
#include <sys/random.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "common/error.h"
#include "platform/system_env.h"
#include "platform/system_error_text.h"
#include "platform/wine.h"

namespace histconv {

SystemEnv::SystemEnv() {
  // A console reader that went away (a closed pipe) must not end the run half-way.
  ::signal(SIGPIPE, SIG_IGN);
}

void SystemEnv::SleepMs(int milliseconds) {
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

unsigned SystemEnv::ProcessorCount() {
#ifdef __linux__
  cpu_set_t set;
  if (::sched_getaffinity(0, sizeof set, &set) == 0) {
    const int n = CPU_COUNT(&set);
    if (n > 0) return static_cast<unsigned>(n);
  }
#endif
  return std::max(1u, std::thread::hardware_concurrency());
}

std::string SystemEnv::ExecutablePath() {
  std::string path(4096, '\0');
  for (;;) {
    const ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size());
    if (n < 0) throw Error("не удается узнать путь программы: " + ErrnoText(errno));
    if (static_cast<size_t>(n) < path.size()) {
      path.resize(static_cast<size_t>(n));
      return path;
    }
    path.resize(path.size() * 2);
  }
}

std::optional<std::string> SystemEnv::EnvironmentVariable(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

std::string SystemEnv::RandomBytes(std::size_t count) {
  std::string bytes(count, '\0');
  std::size_t done = 0;
  while (done < count) {
    const ssize_t n = ::getrandom(bytes.data() + done, count - done, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw Error("не удается получить случайные байты: " + ErrnoText(errno));
    }
    done += static_cast<std::size_t>(n);
  }
  return bytes;
}

namespace {
std::atomic<int> g_interruptSignal{SIGINT};   // the signal that OnInterrupt's thread took
}  // namespace

void SystemEnv::OnInterrupt(std::function<void()> onInterrupt) {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGHUP);
  ::pthread_sigmask(SIG_BLOCK, &set, nullptr);
  std::thread([set, onInterrupt = std::move(onInterrupt)] {
    int signal = 0;
    while (::sigwait(&set, &signal) != 0) {
    }
    g_interruptSignal = signal;
    onInterrupt();
  }).detach();
}

void SystemEnv::EndAsInterrupted() {
  const int signal = g_interruptSignal;
  ::signal(signal, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal);
  ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  ::raise(signal);
  ::_exit(128 + signal);   // not reached: the default action ends the process
}

Env& Env::Default() {
  static SystemEnv env;
  return env;
}

// Wine runs only Windows programs.
bool RunsUnderWine() { return false; }

}  // namespace histconv
