#include "support/read_only.h"

#ifdef _WIN32
#include "platform/windows_text.h"
#include "support/windows_headers.h"
#else
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace histconv::testing {

#ifdef _WIN32

ReadOnly::ReadOnly(const std::string& path) : path_(path) {
  const std::wstring wide = win::WidePath(path_);
  const DWORD attributes = ::GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return;
  saved_ = attributes;
  changed_ = ::SetFileAttributesW(wide.c_str(), attributes | FILE_ATTRIBUTE_READONLY) != 0;
  // Wine keeps the attribute in the permission bits, which do not stop root: only a refused
  // opening for writing shows that the attribute holds.
  HANDLE probe = changed_ ? ::CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                          nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)
                          : INVALID_HANDLE_VALUE;
  effective_ = changed_ && probe == INVALID_HANDLE_VALUE;
  if (probe != INVALID_HANDLE_VALUE) ::CloseHandle(probe);
}

ReadOnly::~ReadOnly() {
  if (changed_) ::SetFileAttributesW(win::WidePath(path_).c_str(), static_cast<DWORD>(saved_));
}

#else

namespace {

bool SetImmutable(const std::string& path, bool on) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
  if (fd < 0) return false;
  int flags = 0;
  bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  if (ok) {
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  }
  ::close(fd);
  return ok;
}

}  // namespace

ReadOnly::ReadOnly(const std::string& path) : path_(path) {
  struct stat st;
  if (::stat(path_.c_str(), &st) != 0) return;
  saved_ = st.st_mode & 07777;
  changed_ = ::chmod(path_.c_str(), S_ISDIR(st.st_mode) ? 0555 : 0444) == 0;
  if (::geteuid() == 0) {
    immutable_ = SetImmutable(path_, true);
    effective_ = immutable_;
  } else {
    effective_ = changed_;
  }
}

ReadOnly::~ReadOnly() {
  if (immutable_) SetImmutable(path_, false);
  if (changed_) ::chmod(path_.c_str(), static_cast<mode_t>(saved_));
}

#endif

}  // namespace histconv::testing
