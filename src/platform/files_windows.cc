// WindowsEnv's file operations.
#include "platform/api_windows.h"
#include <winioctl.h>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/error.h"
#include "platform/env_windows.h"
#include "platform/wide_text_windows.h"

namespace histconv {

namespace {

struct HandleClose {
  void operator()(HANDLE h) const { ::CloseHandle(h); }
};
using Handle = std::unique_ptr<void, HandleClose>;

// A handle that only tells about the file (no reading or writing); links are followed.
Handle OpenForQuery(const std::string& path) {
  HANDLE h = ::CreateFileW(win::WidePath(path).c_str(), 0,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  return Handle(h == INVALID_HANDLE_VALUE ? nullptr : h);
}

// A descriptor opened with _wopen as a stdio stream; the descriptor is closed when that fails.
StdioFile AsStream(int fd, const char* mode) {
  if (fd < 0) return nullptr;
  std::FILE* file = ::_fdopen(fd, mode);
  if (file == nullptr) ::_close(fd);
  return StdioFile(file);
}

}  // namespace

StdioFile WindowsEnv::OpenFileForRead(const std::string& path) {
  return StdioFile(::_wfopen(win::WidePath(path).c_str(), L"rb"));
}

// msvcrt ignores fopen's "x": the descriptor is made with _O_EXCL (CREATE_NEW) instead.
StdioFile WindowsEnv::CreateNewFile(const std::string& path) {
  return AsStream(::_wopen(win::WidePath(path).c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY,
                           _S_IREAD | _S_IWRITE),
                  "wb");
}

StdioFile WindowsEnv::CreateOrTruncateFile(const std::string& path) {
  return StdioFile(::_wfopen(win::WidePath(path).c_str(), L"wb"));
}

StdioFile WindowsEnv::OpenFileForAppend(const std::string& path) {
  // "N": no child process inherits it.
  return StdioFile(::_wfopen(win::WidePath(path).c_str(), L"abN"));
}

namespace {

// FileRenameInfoEx, which mingw-w64's headers declare only for a _WIN32_WINNT above any
// Windows version (they compare it with an NTDDI value).
constexpr auto kFileRenameInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(22);

// Renames the file onto a path, replacing a file there with POSIX semantics: a reader that
// shares deletion (as most do) keeps reading the old file, and the name holds the new one at
// once. Gives the system's code: ERROR_INVALID_PARAMETER and the like where the system
// (before Windows 10 1607) or the file system (FAT, many network shares) knows no such rename.
DWORD RenameReplacingForReaders(const std::wstring& from, const std::wstring& to) {
  HANDLE h = ::CreateFileW(from.c_str(), DELETE | SYNCHRONIZE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return ::GetLastError();
  Handle file(h);
  // The structure ends in the name, with its terminating null.
  const size_t bytes = to.size() * sizeof(wchar_t);
  std::vector<unsigned char> buffer(offsetof(FILE_RENAME_INFO, FileName) + bytes + sizeof(wchar_t));
  auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  info->Flags = FILE_RENAME_FLAG_REPLACE_IF_EXISTS | FILE_RENAME_FLAG_POSIX_SEMANTICS;
  info->RootDirectory = nullptr;
  info->FileNameLength = static_cast<DWORD>(bytes);
  std::memcpy(info->FileName, to.c_str(), bytes);
  if (::SetFileInformationByHandle(file.get(), kFileRenameInfoEx, info,
                                   static_cast<DWORD>(buffer.size()))) {
    return ERROR_SUCCESS;
  }
  return ::GetLastError();
}

// Whether a program holds the file open without sharing its deletion, which keeps any
// rename from replacing it.
bool HeldWithoutDeleteSharing(const std::wstring& path) {
  HANDLE h = ::CreateFileW(path.c_str(), DELETE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h != INVALID_HANDLE_VALUE) {
    ::CloseHandle(h);
    return false;
  }
  return ::GetLastError() == ERROR_SHARING_VIOLATION;
}

}  // namespace

// msvcrt's rename never replaces a file. A target that another program holds is waited for
// a moment (a virus scanner, an indexer), then the move fails and the target stays whole.
void WindowsEnv::MoveFileReplacing(const std::string& from, const std::string& to) {
  const std::wstring wideFrom = win::WidePath(from);
  const std::wstring wideTo = win::WidePath(to);
  constexpr int kAttempts = 4;
  DWORD err = ERROR_SUCCESS;
  for (int attempt = 1; attempt <= kAttempts; ++attempt) {
    if (attempt > 1) ::Sleep(static_cast<DWORD>((attempt - 1) * 100));
    err = RenameReplacingForReaders(wideFrom, wideTo);
    if (err == ERROR_INVALID_PARAMETER || err == ERROR_NOT_SUPPORTED ||
        err == ERROR_INVALID_FUNCTION) {
      // Without POSIX semantics: MoveFileEx replaces only a file that nobody holds open.
      err = ::MoveFileExW(wideFrom.c_str(), wideTo.c_str(), MOVEFILE_REPLACE_EXISTING)
                ? ERROR_SUCCESS
                : ::GetLastError();
    }
    if (err == ERROR_SUCCESS) return;
    if (err != ERROR_SHARING_VIOLATION && err != ERROR_ACCESS_DENIED) break;
  }
  win::SetErrnoFrom(err);
  if ((err == ERROR_SHARING_VIOLATION || err == ERROR_ACCESS_DENIED) &&
      HeldWithoutDeleteSharing(wideTo)) {
    throw Error("не удается заменить " + to +
                ": файл открыт другой программой, которая не дает его заменить");
  }
  throw Error("не удается переместить " + from + " в " + to + ": " + win::ErrorText(err));
}

bool WindowsEnv::MoveFileNoReplace(const std::string& from, const std::string& to) {
  // Without MOVEFILE_REPLACE_EXISTING the move fails on a taken name (msvcrt's rename may
  // not be trusted to: some versions replace).
  if (::MoveFileExW(win::WidePath(from).c_str(), win::WidePath(to).c_str(), 0)) return true;
  win::SetErrnoFrom(::GetLastError());
  return false;
}

uint64_t WindowsEnv::FileLength(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!::GetFileAttributesExW(win::WidePath(path).c_str(), GetFileExInfoStandard, &data)) {
    throw Error("не удается узнать размер " + path + ": " + win::ErrorText(::GetLastError()));
  }
  return (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

std::optional<int64_t> WindowsEnv::FileModifiedTime(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!::GetFileAttributesExW(win::WidePath(path).c_str(), GetFileExInfoStandard, &data)) {
    return std::nullopt;
  }
  // 100-nanosecond steps since 1601-01-01 UTC.
  constexpr int64_t kUnixEpoch = 116444736000000000LL;
  const int64_t ticks = static_cast<int64_t>(
      (static_cast<uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) |
      data.ftLastWriteTime.dwLowDateTime);
  return (ticks - kUnixEpoch) * 100;
}

std::string WindowsEnv::FullPath(const std::string& path) {
  const std::wstring wide = win::Widen(path);
  DWORD n = ::GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (n == 0) return path;
  std::wstring full(n, L'\0');
  n = ::GetFullPathNameW(wide.c_str(), n, full.data(), nullptr);
  if (n == 0 || n >= full.size()) return path;
  full.resize(n);
  return win::Narrow(full);
}

std::string WindowsEnv::LinkTarget(const std::string& path) {
  const DWORD attributes = ::GetFileAttributesW(win::WidePath(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
    return path;
  }
  Handle h = OpenForQuery(path);
  if (!h) return path;
  DWORD n = ::GetFinalPathNameByHandleW(h.get(), nullptr, 0, FILE_NAME_NORMALIZED);
  if (n == 0) return path;
  std::wstring target(n, L'\0');
  n = ::GetFinalPathNameByHandleW(h.get(), target.data(), n, FILE_NAME_NORMALIZED);
  if (n == 0 || n >= target.size()) return path;
  target.resize(n);
  // The final name comes in the "\\?\" form; the system's paths are the usual ones.
  if (target.rfind(L"\\\\?\\UNC\\", 0) == 0) target = L"\\\\" + target.substr(8);
  else if (target.rfind(L"\\\\?\\", 0) == 0) target = target.substr(4);
  return win::Narrow(target);
}

bool WindowsEnv::IsSameFile(const std::string& a, const std::string& b) {
  Handle ha = OpenForQuery(a);
  Handle hb = OpenForQuery(b);
  BY_HANDLE_FILE_INFORMATION ia, ib;
  if (!ha || !hb || !::GetFileInformationByHandle(ha.get(), &ia) ||
      !::GetFileInformationByHandle(hb.get(), &ib)) {
    return false;
  }
  return ia.dwVolumeSerialNumber == ib.dwVolumeSerialNumber &&
         ia.nFileIndexHigh == ib.nFileIndexHigh && ia.nFileIndexLow == ib.nFileIndexLow;
}

std::string WindowsEnv::LongPathForm(const std::string& path) {
  return win::Narrow(win::WidePath(path));
}

void WindowsEnv::StartWritingOut(std::FILE*, uint64_t, uint64_t) {
  // NTFS allocates as it writes; the cache manager writes out on its own.
}

bool WindowsEnv::ReleaseFileSpace(const std::string& path, uint64_t offset, uint64_t length) {
  if (length == 0) return true;
  HANDLE h = ::CreateFileW(win::WidePath(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  Handle file(h);
  DWORD returned = 0;
  FILE_SET_SPARSE_BUFFER sparse{};
  sparse.SetSparse = TRUE;
  if (!::DeviceIoControl(file.get(), FSCTL_SET_SPARSE, &sparse, sizeof(sparse), nullptr, 0,
                         &returned, nullptr)) {
    return false;
  }
  FILE_ZERO_DATA_INFORMATION zero{};
  zero.FileOffset.QuadPart = static_cast<LONGLONG>(offset);
  zero.BeyondFinalZero.QuadPart = static_cast<LONGLONG>(offset + length);
  return ::DeviceIoControl(file.get(), FSCTL_SET_ZERO_DATA, &zero, sizeof(zero), nullptr, 0,
                           &returned, nullptr) != 0;
}

bool WindowsEnv::SeekFile(std::FILE* file, uint64_t offset) {
  // fseek takes a 32-bit long on Windows.
  return ::_fseeki64(file, static_cast<__int64>(offset), SEEK_SET) == 0;
}

}  // namespace histconv
