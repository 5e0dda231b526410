/*
 * Implements the platform calls of the program on POSIX: console output, files and folders,
 * processes, random bytes and interruption. The class holds no fields of its own; what its methods
 * share is process-wide, namely the signal dispositions, the signal mask and the number of the
 * last awaited signal. Folder creation, removal and listing throw Error with the system's text,
 * while queries such as FreeSpace or TempDir report failure through their return value.
 * OnInterrupt belongs before the start of other threads, since they inherit its signal mask, and
 * EndAsInterrupted relies on the signal number it recorded.
 */
#include "platform/env_posix.h"

#include <dirent.h>
#include <signal.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <thread>

#include "common/error.h"
#include "platform/system_error_text.h"
#include "platform/trace_text.h"
#include "platform/wine.h"

namespace histconv {

namespace {

// A write may take only part of the text: if 3 of 10 bytes go out, the loop comes back with the
// other 7. EINTR is retried; on other errors the rest is dropped silently, so callers never learn
// of a lost line.
void WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
    ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    text.remove_prefix(static_cast<size_t>(n));
  }
}

// Reads up to and including the newline, so leftovers of the line don't satisfy the next wait. End
// of input also ends the wait.
void WaitForEnter() {
  if (!::isatty(STDIN_FILENO)) return;
  int c;
  while ((c = std::getchar()) != EOF && c != '\n') {
  }
}

struct DirClose {
  void operator()(DIR* dir) const { ::closedir(dir); }
};

}  // namespace

PosixEnv::PosixEnv() {
  // A console reader that went away (a closed pipe) must not end the run half-way.
  ::signal(SIGPIPE, SIG_IGN);
}

void PosixEnv::WriteLine(std::string_view text) {
  // Text and newline are joined first so that they normally go out in one write and output of
  // another thread doesn't land between them.
  std::string line(text);
  line += '\n';
  WriteAll(STDOUT_FILENO, line);
}

void PosixEnv::Write(std::string_view text) { WriteAll(STDOUT_FILENO, text); }

void PosixEnv::WaitKey() { WaitForEnter(); }

bool PosixEnv::ConsoleIsTerminal() { return ::isatty(STDOUT_FILENO) == 1; }

bool PosixEnv::ErrorOutputIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

void PosixEnv::ShowNotice(std::string_view text) {
  std::string box(text);
  box += '\n';
  WriteAll(STDERR_FILENO, box);
  WaitForEnter();
}

void PosixEnv::WriteErrorLine(std::string_view text) {
  std::string line(text);
  line += '\n';
  WriteAll(STDERR_FILENO, line);
}

void PosixEnv::SleepMs(int milliseconds) {
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

void PosixEnv::Trace(std::string_view text, bool error) {
  const char* path = std::getenv("HISTCONV_TRACE");
  if (path == nullptr || *path == '\0') return;
  std::string line = TraceEntryText(text, error);
  line += '\n';
  // Opened and closed for each entry, so earlier entries are already in the file if the process
  // dies. A file that can't be opened just loses the entry.
  if (FILE* f = std::fopen(path, "ab")) {
    std::fwrite(line.data(), 1, line.size(), f);
    std::fclose(f);
  }
}

// stat follows links, so a link to a regular file counts here, though ListFiles leaves it out.
bool PosixEnv::FileExists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool PosixEnv::DirExists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

RemoveResult PosixEnv::RemoveFile(const std::string& path) {
  struct stat st;
  // lstat looks at the entry itself: a link is removed and its target stays, even when that target
  // is a folder.
  if (::lstat(path.c_str(), &st) != 0) return RemoveResult::kMissing;
  if (S_ISDIR(st.st_mode)) return RemoveResult::kDenied;
  if (::unlink(path.c_str()) == 0) return RemoveResult::kRemoved;
  switch (errno) {
    // Someone else may have removed the file since the lstat above.
    case ENOENT: return RemoveResult::kMissing;
    case EBUSY:
    case ETXTBSY:
    case EIO: return RemoveResult::kBusy;
    default: return RemoveResult::kDenied;
  }
}

void PosixEnv::MakeDirs(const std::string& path) {
  std::error_code ec;
  std::filesystem::create_directories(path, ec);
  // An error doesn't matter if the folder is there after all, for instance because another process
  // made it meanwhile.
  if (ec && !DirExists(path)) {
    throw Error("не удается создать папку " + path + ": " + ErrnoText(ec.value()));
  }
}

// False means that something was busy, and part of the tree may already be gone. A path that
// doesn't exist counts as removed.
bool PosixEnv::RemoveTree(const std::string& path) {
  std::error_code ec;
  std::filesystem::remove_all(path, ec);
  if (!ec) return true;
  if (ec == std::errc::device_or_resource_busy || ec == std::errc::io_error ||
      ec == std::errc::text_file_busy) {
    return false;
  }
  throw Error("не удается удалить папку " + path + ": " + ErrnoText(ec.value()));
}

namespace {

// The names of the entries directly in a folder whose own status (links not followed)
// passes keep.
template <typename Keep>
std::vector<std::string> ListEntries(const std::string& path, Keep keep) {
  std::vector<std::string> names;
  std::unique_ptr<DIR, DirClose> dir(::opendir(path.c_str()));
  if (!dir) throw Error("не удается прочитать папку " + path + ": " + ErrnoText(errno));
  std::string base = path;
  if (!base.empty() && base.back() != '/') base += '/';
  for (;;) {
    // readdir returns null both at the end and on failure; only errno tells them apart, so it must
    // be zero before each call.
    errno = 0;
    const dirent* e = ::readdir(dir.get());
    if (e == nullptr) {
      if (errno != 0) throw Error("не удается прочитать папку " + path + ": " + ErrnoText(errno));
      return names;
    }
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    struct stat st;
    // An entry that vanished since readdir is skipped rather than failing the whole listing.
    if (::lstat((base + name).c_str(), &st) == 0 && keep(st.st_mode)) names.push_back(name);
  }
}

}  // namespace

std::vector<std::string> PosixEnv::ListFiles(const std::string& path) {
  return ListEntries(path, [](mode_t mode) { return S_ISREG(mode); });
}

std::vector<std::string> PosixEnv::ListFolders(const std::string& path) {
  return ListEntries(path, [](mode_t mode) { return S_ISDIR(mode); });
}

bool PosixEnv::IsPrivateFolder(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  // Any group or other bit disqualifies the folder: 0700 passes, while 0750 leaves 0050 after the
  // mask and fails.
  return st.st_uid == ::geteuid() && (st.st_mode & (S_IRWXG | S_IRWXO)) == 0;
}

std::optional<std::string> PosixEnv::TempDir() {
  const char* tmp = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset, which also keeps dir non-empty for the back() call below.
  std::string dir = (tmp != nullptr && *tmp != '\0') ? tmp : "/tmp";
  if (!DirExists(dir)) return std::nullopt;
  if (dir.back() != '/') dir += '/';
  return dir;
}

std::string PosixEnv::MakeUniqueDir(const std::string& parent, const std::string& prefix) {
  std::string base = parent;
  if (!base.empty() && base.back() != '/') base += '/';
  std::string pattern = base + prefix + "XXXXXX";
  // mkdtemp replaces the six X characters in place, so it needs a writable, null-terminated copy.
  // With parent "/tmp" and prefix "a-" the pattern is "/tmp/a-XXXXXX", and the result ends with a
  // slash.
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  if (::mkdtemp(buf.data()) == nullptr) {  // mkdtemp makes the folder with mode 0700
    throw Error("не удается создать папку " + pattern + ": " + ErrnoText(errno));
  }
  return std::string(buf.data()) + "/";
}

std::optional<uint64_t> PosixEnv::FreeSpace(const std::string& path) {
  struct statvfs st;
  if (::statvfs(path.c_str(), &st) != 0) return std::nullopt;
  // f_bavail counts the blocks open to unprivileged users, in units of f_frsize. Both are widened
  // before multiplying: 2,000,000 blocks of 4096 bytes make 8,192,000,000, more than 32 bits hold.
  return static_cast<uint64_t>(st.f_bavail) * static_cast<uint64_t>(st.f_frsize);
}

int64_t PosixEnv::ProcessId() { return static_cast<int64_t>(::getpid()); }

bool PosixEnv::ProcessAlive(int64_t pid) {
  // An id cut to pid_t could name another process, or with -1 every process.
  if (pid <= 0 || pid > std::numeric_limits<pid_t>::max()) return false;
  // Signal 0 is only a check and delivers nothing. EPERM means that the process exists but may not
  // be signalled by this user.
  return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

// True says that the intermediate child exited normally, not that the browser started: a failed
// exec happens in the grandchild, whose status isn't collected here.
bool PosixEnv::OpenBrowser(const std::string& url) {
  const char* browser = std::getenv("BROWSER");
  const std::string program = browser != nullptr && *browser != '\0' ? browser : "xdg-open";
  // Fork twice so that the browser is nobody's child here and leaves no zombie.
  const pid_t child = ::fork();
  if (child < 0) return false;
  if (child == 0) {
    ::setsid();
    // _exit skips the exit handlers and stdio flushing, which would otherwise write the parent's
    // buffered output a second time.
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
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string PosixEnv::RandomBytes(std::size_t count) {
  std::string bytes(count, '\0');
  std::size_t done = 0;
  while (done < count) {
    const ssize_t n = ::getrandom(bytes.data() + done, count - done, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw Error("не удается получить случайные байты: " + ErrnoText(errno));
    }
    // getrandom may return fewer bytes than asked for, so the next call continues after those
    // already filled.
    done += static_cast<std::size_t>(n);
  }
  return bytes;
}

namespace {
std::atomic<int> g_interruptSignal{SIGINT};   // the signal that OnInterrupt's thread took
}  // namespace

void PosixEnv::OnInterrupt(std::function<void()> onInterrupt) {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGHUP);
  ::pthread_sigmask(SIG_BLOCK, &set, nullptr);
  // The mask is set before this thread starts, so the thread inherits it, as sigwait requires. The
  // callback runs as ordinary thread code, free of the limits on signal handlers. Only one signal
  // is taken: the thread ends after the callback.
  std::thread([set, onInterrupt = std::move(onInterrupt)] {
    int signal = 0;
    while (::sigwait(&set, &signal) != 0) {
    }
    // Stored before the callback, which may lead to EndAsInterrupted reading it.
    g_interruptSignal = signal;
    onInterrupt();
  }).detach();
}

void PosixEnv::EndAsInterrupted() {
  const int signal = g_interruptSignal;
  ::signal(signal, SIG_DFL);
  // The default action is already in place when the signal is unblocked, so a second one still
  // pending ends the process the same way. Dying by the signal lets a parent such as a shell see
  // the interruption.
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal);
  ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  ::raise(signal);
  ::_exit(128 + signal);   // not reached: the default action ends the process
}

Env& Env::Default() {
  // Built on the first call, which is also when SIGPIPE starts being ignored; the language makes
  // this initialization thread-safe.
  static PosixEnv env;
  return env;
}

// Wine runs only Windows programs.
bool RunsUnderWine() { return false; }

}  // namespace histconv
