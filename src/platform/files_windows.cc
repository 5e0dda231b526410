// Files on Windows: the wide calls of the C runtime and of Windows, long paths in the
// "\\?\" form.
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
#include "platform/file_error_windows.h"
#include "platform/handles_windows.h"
#include "platform/system_env.h"
#include "platform/system_error_advice.h"
#include "platform/wide_text_windows.h"

namespace histconv {

namespace {

using win::Handle;
using win::IsBusy;
using win::IsMissing;

// A handle that only tells about the file (no reading or writing); links are followed.
Handle OpenForQuery(const std::string& path) {
  HANDLE h = ::CreateFileW(win::WidePath(path).c_str(), 0,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  return Handle(h == INVALID_HANDLE_VALUE ? nullptr : h);
}

// A stream that the C runtime opened, or the failure it left in errno.
StdioFile Opened(std::FILE* file, const char* doing, const std::string& path) {
  if (file == nullptr) throw FileError::FromErrno(doing + path, errno);
  return StdioFile(file);
}

// A descriptor opened with _wopen as a stdio stream; the descriptor is closed when that fails.
StdioFile AsStream(int fd, const char* mode, const char* doing, const std::string& path) {
  if (fd < 0) throw FileError::FromErrno(doing + path, errno);
  std::FILE* file = ::_fdopen(fd, mode);
  if (file == nullptr) {
    const int err = errno;
    ::_close(fd);
    throw FileError::FromErrno(doing + path, err);
  }
  return StdioFile(file);
}

}  // namespace

// "N": no child process inherits the descriptor.
StdioFile SystemEnv::OpenFileForRead(const std::string& path) {
  return Opened(::_wfopen(win::WidePath(path).c_str(), L"rbN"), "не удается открыть ", path);
}

// msvcrt ignores fopen's "x": the descriptor is made with _O_EXCL (CREATE_NEW) instead.
StdioFile SystemEnv::CreateNewFile(const std::string& path) {
  return AsStream(::_wopen(win::WidePath(path).c_str(),
                           _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                           _S_IREAD | _S_IWRITE),
                  "wb", "не удается создать ", path);
}

StdioFile SystemEnv::CreateOrTruncateFile(const std::string& path) {
  return Opened(::_wfopen(win::WidePath(path).c_str(), L"wbN"), "не удается создать ", path);
}

StdioFile SystemEnv::OpenFileForAppend(const std::string& path) {
  return Opened(::_wfopen(win::WidePath(path).c_str(), L"abN"), "не удается открыть ", path);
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
void SystemEnv::MoveFileReplacing(const std::string& from, const std::string& to) {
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
  if ((err == ERROR_SHARING_VIOLATION || err == ERROR_ACCESS_DENIED) &&
      HeldWithoutDeleteSharing(wideTo)) {
    throw FileError("не удается заменить " + to,
                    "файл открыт другой программой, которая не дает его заменить", EBUSY,
                    FileError::Kind::kBusy, ErrnoAdvice(EBUSY, to));
  }
  throw win::FileErrorFrom("не удается переместить " + from + " в " + to, err,
                           ErrnoAdvice(win::ErrnoFrom(err), to));
}

void SystemEnv::MoveFileNoReplace(const std::string& from, const std::string& to) {
  // Without MOVEFILE_REPLACE_EXISTING the move fails on a taken name (msvcrt's rename may
  // not be trusted to: some versions replace).
  if (::MoveFileExW(win::WidePath(from).c_str(), win::WidePath(to).c_str(), 0)) return;
  throw win::FileErrorFrom("не удается переместить " + from + " в " + to, ::GetLastError());
}

bool SystemEnv::FileExists(const std::string& path) {
  const DWORD attributes = ::GetFileAttributesW(win::WidePath(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool SystemEnv::RemoveFile(const std::string& path) {
  const std::string doing = "не удается удалить файл " + path;
  const std::wstring wide = win::WidePath(path);
  const DWORD attributes = ::GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES && IsMissing(::GetLastError())) return false;
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    throw FileError::FromErrno(doing, EISDIR);
  }
  if (::DeleteFileW(wide.c_str())) return true;
  const DWORD err = ::GetLastError();
  if (IsMissing(err)) return false;
  throw win::FileErrorFrom(doing, err);
}

uint64_t SystemEnv::FileLength(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!::GetFileAttributesExW(win::WidePath(path).c_str(), GetFileExInfoStandard, &data)) {
    throw win::FileErrorFrom("не удается узнать размер " + path, ::GetLastError());
  }
  return (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

std::optional<int64_t> SystemEnv::FileModifiedTime(const std::string& path) {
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

std::string SystemEnv::FullPath(const std::string& path) {
  const std::wstring wide = win::Widen(path);
  DWORD n = ::GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (n == 0) return path;
  std::wstring full(n, L'\0');
  n = ::GetFullPathNameW(wide.c_str(), n, full.data(), nullptr);
  if (n == 0 || n >= full.size()) return path;
  full.resize(n);
  return win::Narrow(full);
}

std::string SystemEnv::LinkTarget(const std::string& path) {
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

bool SystemEnv::IsSameFile(const std::string& a, const std::string& b) {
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

std::string SystemEnv::LongPathForm(const std::string& path) {
  return win::Narrow(win::WidePath(path));
}

void SystemEnv::StartWritingOut(std::FILE*, uint64_t, uint64_t) {
  // NTFS allocates as it writes; the cache manager writes out on its own.
}

bool SystemEnv::ReleaseFileSpace(const std::string& path, uint64_t offset, uint64_t length) {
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

void SystemEnv::SeekFile(std::FILE* file, uint64_t offset) {
  // fseek takes a 32-bit long on Windows.
  if (::_fseeki64(file, static_cast<__int64>(offset), SEEK_SET) != 0) {
    throw FileError::FromErrno("не удается перейти к байту " + std::to_string(offset), errno);
  }
}

}  // namespace histconv
