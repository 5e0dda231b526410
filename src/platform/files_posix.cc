// PosixEnv's file operations.
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "common/error.h"
#include "platform/env_posix.h"
#include "platform/system_error_text.h"

namespace histconv {

namespace {

std::filesystem::path Utf8Path(const std::string& path) {
  return std::filesystem::path(std::u8string(path.begin(), path.end()));
}

}  // namespace

StdioFile PosixEnv::OpenFileForRead(const std::string& path) {
  return StdioFile(std::fopen(path.c_str(), "rb"));
}

StdioFile PosixEnv::CreateNewFile(const std::string& path) {
  return StdioFile(std::fopen(path.c_str(), "wbx"));
}

StdioFile PosixEnv::CreateOrTruncateFile(const std::string& path) {
  return StdioFile(std::fopen(path.c_str(), "wb"));
}

StdioFile PosixEnv::OpenFileForAppend(const std::string& path) {
  // "e": no child process inherits it.
  return StdioFile(std::fopen(path.c_str(), "abe"));
}

void PosixEnv::MoveFileReplacing(const std::string& from, const std::string& to) {
  // A file this user may not write is not replaced, as on Windows (rename alone would).
  if (::faccessat(AT_FDCWD, to.c_str(), W_OK, AT_EACCESS) != 0 && errno != ENOENT) {
    throw Error("не удается заменить " + to + ": " + ErrnoText(errno));
  }
  if (std::rename(from.c_str(), to.c_str()) != 0) {
    throw Error("не удается переместить " + from + " в " + to + ": " + ErrnoText(errno));
  }
}

bool PosixEnv::MoveFileNoReplace(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  // File systems that know no such rename (and kernels before 3.15) answer EINVAL or
  // ENOSYS: a hard link is made new or not at all, and the old name then goes.
  if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return false;
  if (::link(from.c_str(), to.c_str()) != 0) return false;
  if (::unlink(from.c_str()) != 0) {
    const int error = errno;
    ::unlink(to.c_str());   // one name only, as a move leaves it
    errno = error;
    return false;
  }
  return true;
}

uint64_t PosixEnv::FileLength(const std::string& path) {
  std::error_code ec;
  std::uintmax_t length = std::filesystem::file_size(Utf8Path(path), ec);
  if (ec) throw Error("не удается узнать размер " + path + ": " + ErrnoText(ec.value()));
  return static_cast<uint64_t>(length);
}

std::optional<int64_t> PosixEnv::FileModifiedTime(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

std::string PosixEnv::FullPath(const std::string& path) {
  std::error_code ec;
  std::filesystem::path full = std::filesystem::weakly_canonical(
      std::filesystem::absolute(Utf8Path(path), ec), ec);
  if (ec) full = std::filesystem::absolute(Utf8Path(path), ec).lexically_normal();
  std::u8string text = full.u8string();
  return std::string(text.begin(), text.end());
}

std::string PosixEnv::LinkTarget(const std::string& path) {
  std::error_code ec;
  const std::filesystem::path p = Utf8Path(path);
  if (!std::filesystem::is_symlink(p, ec)) return path;
  std::filesystem::path target = std::filesystem::weakly_canonical(p, ec);
  if (ec) return path;
  std::u8string text = target.u8string();
  return std::string(text.begin(), text.end());
}

bool PosixEnv::IsSameFile(const std::string& a, const std::string& b) {
  std::error_code ec;
  bool same = std::filesystem::equivalent(Utf8Path(a), Utf8Path(b), ec);
  return !ec && same;
}

std::string PosixEnv::LongPathForm(const std::string& path) { return path; }

void PosixEnv::StartWritingOut(std::FILE* file, uint64_t offset, uint64_t length) {
#ifdef SYNC_FILE_RANGE_WRITE
  // Only a request: a failure leaves the bytes to the usual write-back.
  ::sync_file_range(fileno(file), static_cast<off_t>(offset), static_cast<off_t>(length),
                    SYNC_FILE_RANGE_WRITE);
#else
  (void)file, (void)offset, (void)length;
#endif
}

bool PosixEnv::ReleaseFileSpace(const std::string& path, uint64_t offset, uint64_t length) {
  if (length == 0) return true;
  const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool done = ::fallocate(fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE,
                                static_cast<off_t>(offset), static_cast<off_t>(length)) == 0;
  ::close(fd);
  return done;
}

bool PosixEnv::SeekFile(std::FILE* file, uint64_t offset) {
  return ::fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0;
}

}  // namespace histconv
