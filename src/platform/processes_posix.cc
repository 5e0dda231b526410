// This run's process, other processes, and the browser on POSIX.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <limits>

#include "common/error.h"
#include "platform/system_env.h"
#include "platform/system_error_text.h"

namespace histconv {

int64_t SystemEnv::ProcessId() { return static_cast<int64_t>(::getpid()); }

bool SystemEnv::ProcessAlive(int64_t pid) {
  // An id cut to pid_t could name another process, or with -1 every process.
  if (pid <= 0 || pid > std::numeric_limits<pid_t>::max()) return false;
  return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

void SystemEnv::OpenBrowser(const std::string& url) {
  if (url.rfind("http://", 0) != 0 && url.rfind("https://", 0) != 0) {
    throw Error("браузер открывает только веб-адреса, а не " + url);
  }
  const char* browser = std::getenv("BROWSER");
  const std::string program = browser != nullptr && *browser != '\0' ? browser : "xdg-open";
  // Fork twice so that the browser is nobody's child here and leaves no zombie.
  const pid_t child = ::fork();
  if (child < 0) throw Error("не удается открыть браузер (" + program + "): " + ErrnoText(errno));
  if (child == 0) {
    ::setsid();
    if (::fork() != 0) ::_exit(0);
    const int null = ::open("/dev/null", O_RDWR);
    if (null >= 0) {
      ::dup2(null, STDIN_FILENO);
      ::dup2(null, STDOUT_FILENO);
      ::dup2(null, STDERR_FILENO);
    }
    ::execlp(program.c_str(), program.c_str(), url.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    throw Error("не удается открыть браузер: " + program + " не запустился");
  }
}

}  // namespace histconv
