// Files on POSIX: stdio and std::filesystem on the UTF-8 paths.
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "common/error.h"
#include "platform/system_env.h"
#include "platform/system_error_advice.h"
#include "platform/system_error_text.h"

namespace histconv {

namespace {

std::filesystem::path Utf8Path(const std::string& path) {
  return std::filesystem::path(std::u8string(path.begin(), path.end()));
}

// A stream that fopen opened, or the failure it left in errno.
StdioFile Opened(std::FILE* file, const char* doing, const std::string& path) {
  if (file == nullptr) throw FileError::FromErrno(doing + path, errno);
  return StdioFile(file);
}

}  // namespace

// "e": no child process inherits the descriptor.
StdioFile SystemEnv::OpenFileForRead(const std::string& path) {
  return Opened(std::fopen(path.c_str(), "rbe"), "не удается открыть ", path);
}

StdioFile SystemEnv::CreateNewFile(const std::string& path) {
  return Opened(std::fopen(path.c_str(), "wbxe"), "не удается создать ", path);
}

StdioFile SystemEnv::CreateOrTruncateFile(const std::string& path) {
  return Opened(std::fopen(path.c_str(), "wbe"), "не удается создать ", path);
}

StdioFile SystemEnv::OpenFileForAppend(const std::string& path) {
  return Opened(std::fopen(path.c_str(), "abe"), "не удается открыть ", path);
}

void SystemEnv::MoveFileReplacing(const std::string& from, const std::string& to) {
  // A file this user may not write is not replaced, as on Windows (rename alone would).
  if (::faccessat(AT_FDCWD, to.c_str(), W_OK, AT_EACCESS) != 0 && errno != ENOENT) {
    throw FileError::FromErrno("не удается заменить " + to, errno);
  }
  if (std::rename(from.c_str(), to.c_str()) != 0) {
    const int err = errno;
    throw FileError::FromErrno("не удается переместить " + from + " в " + to, err,
                               ErrnoAdvice(err, to));
  }
}

void SystemEnv::MoveFileNoReplace(const std::string& from, const std::string& to) {
  const std::string doing = "не удается переместить " + from + " в " + to;
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return;
  // File systems that know no such rename (and kernels before 3.15) answer EINVAL or
  // ENOSYS: a hard link is made new or not at all, and the old name then goes.
  if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) {
    throw FileError::FromErrno(doing, errno);
  }
  if (::link(from.c_str(), to.c_str()) != 0) throw FileError::FromErrno(doing, errno);
  if (::unlink(from.c_str()) != 0) {
    const int error = errno;
    ::unlink(to.c_str());   // one name only, as a move leaves it
    throw FileError::FromErrno(doing, error);
  }
}

bool SystemEnv::RemoveFile(const std::string& path) {
  const std::string doing = "не удается удалить файл " + path;
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return false;
  if (S_ISDIR(st.st_mode)) throw FileError::FromErrno(doing, EISDIR);
  if (::unlink(path.c_str()) == 0) return true;
  const int err = errno;
  if (err == ENOENT) return false;
  if (err == EIO) throw FileError(doing, ErrnoText(err), err, FileError::Kind::kBusy);
  throw FileError::FromErrno(doing, err);
}

uint64_t SystemEnv::FileLength(const std::string& path) {
  std::error_code ec;
  std::uintmax_t length = std::filesystem::file_size(Utf8Path(path), ec);
  if (ec) throw FileError::FromErrno("не удается узнать размер " + path, ec.value());
  return static_cast<uint64_t>(length);
}

std::optional<int64_t> SystemEnv::FileModifiedTime(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

std::string SystemEnv::FullPath(const std::string& path) {
  std::error_code ec;
  std::filesystem::path full = std::filesystem::weakly_canonical(
      std::filesystem::absolute(Utf8Path(path), ec), ec);
  if (ec) full = std::filesystem::absolute(Utf8Path(path), ec).lexically_normal();
  std::u8string text = full.u8string();
  return std::string(text.begin(), text.end());
}

std::string SystemEnv::LinkTarget(const std::string& path) {
  std::error_code ec;
  const std::filesystem::path p = Utf8Path(path);
  if (!std::filesystem::is_symlink(p, ec)) return path;
  std::filesystem::path target = std::filesystem::weakly_canonical(p, ec);
  if (ec) return path;
  std::u8string text = target.u8string();
  return std::string(text.begin(), text.end());
}

bool SystemEnv::IsSameFile(const std::string& a, const std::string& b) {
  std::error_code ec;
  bool same = std::filesystem::equivalent(Utf8Path(a), Utf8Path(b), ec);
  return !ec && same;
}

std::string SystemEnv::LongPathForm(const std::string& path) { return path; }

void SystemEnv::StartWritingOut(std::FILE* file, uint64_t offset, uint64_t length) {
#ifdef SYNC_FILE_RANGE_WRITE
  // Only a request: a failure leaves the bytes to the usual write-back.
  ::sync_file_range(fileno(file), static_cast<off_t>(offset), static_cast<off_t>(length),
                    SYNC_FILE_RANGE_WRITE);
#else
  (void)file, (void)offset, (void)length;
#endif
}

bool SystemEnv::ReleaseFileSpace(const std::string& path, uint64_t offset, uint64_t length) {
  if (length == 0) return true;
  const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool done = ::fallocate(fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE,
                                static_cast<off_t>(offset), static_cast<off_t>(length)) == 0;
  ::close(fd);
  return done;
}

void SystemEnv::SeekFile(std::FILE* file, uint64_t offset) {
  if (::fseeko(file, static_cast<off_t>(offset), SEEK_SET) != 0) {
    throw FileError::FromErrno("не удается перейти к байту " + std::to_string(offset), errno);
  }
}

bool SystemEnv::FileExists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace histconv
