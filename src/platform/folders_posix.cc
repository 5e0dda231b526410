// Folders on POSIX: std::filesystem and the POSIX calls on the UTF-8 paths.
#include <dirent.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <system_error>

#include "platform/system_env.h"

namespace histconv {

namespace {

// Makes, removes, lists and checks folders, and measures the free space around them. Both listing
// methods run through ListEntries and differ just in the mode test they hand it, while MakeDirs
// and TempDir rely on DirExists. Making, listing and removing report failure by throwing
// FileError; the questions answer false or an absent value instead. No state is kept between
// calls, so an answer can be out of date by the time it is used.
struct DirClose {
  void operator()(DIR* dir) const { ::closedir(dir); }
};

// The names of the entries directly in a folder whose own status (links not followed)
// passes keep.
template <typename Keep>
std::vector<std::string> ListEntries(const std::string& path, Keep keep) {
  std::vector<std::string> names;
  std::unique_ptr<DIR, DirClose> dir(::opendir(path.c_str()));
  if (!dir) throw FileError::FromErrno("не удается прочитать папку " + path, errno);
  std::string base = path;
  if (!base.empty() && base.back() != '/') base += '/';
  for (;;) {
    // readdir returns null both at the end and on failure, and errno alone tells them apart. It is
    // cleared on each round because the lstat below may have set it.
    errno = 0;
    const dirent* e = ::readdir(dir.get());
    if (e == nullptr) {
      if (errno != 0) throw FileError::FromErrno("не удается прочитать папку " + path, errno);
      return names;
    }
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    struct stat st;
    // An entry that vanished since readdir is skipped, not reported as an error. With lstat a link
    // to a folder has the link's own mode, so neither listing shows it.
    if (::lstat((base + name).c_str(), &st) == 0 && keep(st.st_mode)) names.push_back(name);
  }
}

bool IsBusyCode(const std::error_code& ec) {
  return ec == std::errc::device_or_resource_busy || ec == std::errc::io_error ||
         ec == std::errc::text_file_busy;
}

}  // namespace

void SystemEnv::MakeDirs(const std::string& path) {
  std::error_code ec;
  std::filesystem::create_directories(path, ec);
  // An error is dropped when the folder exists after all, for instance because another process
  // made it meanwhile.
  if (ec && !DirExists(path)) throw FileError::FromErrno("не удается создать папку " + path, ec.value());
}

void SystemEnv::RemoveTree(const std::string& path) {
  std::error_code ec;
  std::filesystem::remove_all(path, ec);
  if (!ec) return;
  const std::string doing = "не удается удалить папку " + path;
  if (IsBusyCode(ec)) {
    throw FileError(doing, "файл в ней занят", ec.value(), FileError::Kind::kBusy);
  }
  throw FileError::FromErrno(doing, ec.value());
}

std::vector<std::string> SystemEnv::ListFiles(const std::string& path) {
  return ListEntries(path, [](mode_t mode) { return S_ISREG(mode); });
}

std::vector<std::string> SystemEnv::ListFolders(const std::string& path) {
  return ListEntries(path, [](mode_t mode) { return S_ISDIR(mode); });
}

std::string SystemEnv::MakeUniqueDir(const std::string& parent, const std::string& prefix) {
  std::string base = parent;
  if (!base.empty() && base.back() != '/') base += '/';
  std::string pattern = base + prefix + "XXXXXX";
  // mkdtemp writes the chosen letters over the six X's in place, so it needs a writable,
  // null-terminated copy.
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  if (::mkdtemp(buf.data()) == nullptr) {  // mkdtemp makes the folder with mode 0700
    throw FileError::FromErrno("не удается создать папку " + pattern, errno);
  }
  return std::string(buf.data()) + "/";
}

bool SystemEnv::DirExists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool SystemEnv::IsPrivateFolder(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  // Mode 0700 passes; 0750 leaves 0050 after the mask and fails.
  return st.st_uid == ::geteuid() && (st.st_mode & (S_IRWXG | S_IRWXO)) == 0;
}

std::optional<std::string> SystemEnv::TempDir() {
  const char* tmp = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset, so dir has a last character for back() to read.
  std::string dir = (tmp != nullptr && *tmp != '\0') ? tmp : "/tmp";
  if (!DirExists(dir)) return std::nullopt;
  if (dir.back() != '/') dir += '/';
  return dir;
}

std::optional<uint64_t> SystemEnv::FreeSpace(const std::string& path) {
  struct statvfs st;
  if (::statvfs(path.c_str(), &st) != 0) return std::nullopt;
  // Widened before multiplying so that a narrower type cannot overflow: 1000 blocks of 4096 bytes
  // give 4096000.
  return static_cast<uint64_t>(st.f_bavail) * static_cast<uint64_t>(st.f_frsize);
}

}  // namespace histconv
