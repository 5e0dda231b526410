#include "support/read_only.h"

#ifdef _WIN32
#include "platform/wide_text_windows.h"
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

namespace {

// Whether a new file can be made in the folder now (made and gone again at once).
bool FolderTakesFiles(const std::string& folder) {
  HANDLE probe = ::CreateFileW(win::WidePath(folder + "\\.histconv-probe").c_str(), GENERIC_WRITE, 0,
                               nullptr, CREATE_NEW, FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (probe == INVALID_HANDLE_VALUE) return false;
  ::CloseHandle(probe);
  return true;
}

}  // namespace

ReadOnly::ReadOnly(const std::string& path) : path_(path) {
  const std::wstring wide = win::WidePath(path_);
  const DWORD attributes = ::GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return;
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    // Windows ignores the attribute on folders: an entry of the access list that refuses
    // everyone new files and folders there, put in front of the folder's own entries.
    PACL own = nullptr;
    if (::GetNamedSecurityInfoW(wide.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                                nullptr, &own, nullptr, &descriptor_) != ERROR_SUCCESS) {
      return;
    }
    BYTE everyone[SECURITY_MAX_SID_SIZE];
    DWORD size = sizeof everyone;
    if (!::CreateWellKnownSid(WinWorldSid, nullptr, everyone, &size)) return;
    EXPLICIT_ACCESS_W deny{};
    deny.grfAccessPermissions = FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY | FILE_DELETE_CHILD;
    deny.grfAccessMode = DENY_ACCESS;
    deny.grfInheritance = NO_INHERITANCE;
    deny.Trustee.TrusteeForm = TRUSTEE_IS_SID;
    deny.Trustee.TrusteeType = TRUSTEE_IS_WELL_KNOWN_GROUP;
    deny.Trustee.ptstrName = reinterpret_cast<LPWSTR>(everyone);
    PACL refusing = nullptr;
    if (::SetEntriesInAclW(1, &deny, own, &refusing) != ERROR_SUCCESS) return;
    saved_acl_ = own;
    changed_ = ::SetNamedSecurityInfoW(const_cast<LPWSTR>(wide.c_str()), SE_FILE_OBJECT,
                                       DACL_SECURITY_INFORMATION, nullptr, nullptr, refusing,
                                       nullptr) == ERROR_SUCCESS;
    ::LocalFree(refusing);
    // Wine accepts the entry but keeps no access lists.
    effective_ = changed_ && !FolderTakesFiles(path_);
    return;
  }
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
  const std::wstring wide = win::WidePath(path_);
  if (changed_ && saved_acl_ != nullptr) {
    ::SetNamedSecurityInfoW(const_cast<LPWSTR>(wide.c_str()), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                            nullptr, nullptr, static_cast<PACL>(saved_acl_), nullptr);
  } else if (changed_) {
    ::SetFileAttributesW(wide.c_str(), static_cast<DWORD>(saved_));
  }
  if (descriptor_ != nullptr) ::LocalFree(descriptor_);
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
