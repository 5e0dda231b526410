#include "platform/env_windows.h"

#include "platform/api_windows.h"

#include <aclapi.h>
#include <bcrypt.h>
#include <objbase.h>
#include <shellapi.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>
#include <random>
#include <vector>

#include "common/error.h"
#include "text/path_style.h"
#include "platform/trace_text.h"
#include "platform/wide_text_windows.h"
#include "platform/wine.h"
#include "text/path_text.h"

namespace histconv {

namespace {

constexpr std::string_view kLineEnd = "\r\n";

struct HandleClose {
  void operator()(HANDLE h) const { ::CloseHandle(h); }
};
using Handle = std::unique_ptr<void, HandleClose>;

struct FindClose {
  void operator()(HANDLE h) const { ::FindClose(h); }
};
using FindHandle = std::unique_ptr<void, FindClose>;

struct LocalFreer {
  void operator()(void* p) const { ::LocalFree(p); }
};

bool IsConsole(HANDLE h) {
  DWORD mode;
  return h != nullptr && h != INVALID_HANDLE_VALUE && ::GetConsoleMode(h, &mode) != 0;
}

bool StdIsConsole(DWORD which) { return IsConsole(::GetStdHandle(which)); }

// A reader of a pipe that went away is no reason to stop: the rest is dropped.
void WriteBytes(HANDLE h, std::string_view bytes) {
  while (!bytes.empty()) {
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size(), 1 << 20));
    DWORD written = 0;
    if (!::WriteFile(h, bytes.data(), chunk, &written, nullptr) || written == 0) return;
    bytes.remove_prefix(written);
  }
}

void WriteConsoleText(HANDLE h, std::string_view utf8) {
  const std::wstring text = win::Widen(utf8);
  size_t pos = 0;
  while (pos < text.size()) {
    size_t chunk = std::min<size_t>(text.size() - pos, 8192);
    // A surrogate pair stays in one piece.
    if (pos + chunk < text.size() && chunk > 1 && text[pos + chunk - 1] >= 0xD800 &&
        text[pos + chunk - 1] <= 0xDBFF) {
      --chunk;
    }
    DWORD written = 0;
    if (!::WriteConsoleW(h, text.data() + pos, static_cast<DWORD>(chunk), &written, nullptr) ||
        written == 0) {
      return;
    }
    pos += written;
  }
}

// One write of the text to a standard handle: UTF-16 to a console, UTF-8 bytes elsewhere.
void WriteTo(DWORD which, std::string_view text) {
  HANDLE h = ::GetStdHandle(which);
  if (h == nullptr || h == INVALID_HANDLE_VALUE) return;
  if (IsConsole(h)) {
    WriteConsoleText(h, text);
  } else {
    WriteBytes(h, text);
  }
}

std::string WithLineEnd(std::string_view text) {
  std::string line;
  line.reserve(text.size() + kLineEnd.size());
  line += text;
  line += kLineEnd;
  return line;
}

std::optional<std::wstring> EnvironmentValue(const wchar_t* name) {
  DWORD n = ::GetEnvironmentVariableW(name, nullptr, 0);
  if (n == 0) return std::nullopt;
  std::wstring value(n, L'\0');
  n = ::GetEnvironmentVariableW(name, value.data(), n);
  if (n == 0 || n >= value.size()) return std::nullopt;
  value.resize(n);
  return value;
}

// The path without separators at its end, a root keeping its own ("C:\\", "\\").
std::string WithoutTrailingSeparators(std::string path) {
  while (path.size() > 1 && IsSeparator(path.back())) {
    if (path.size() == 3 && path[1] == ':') break;
    path.pop_back();
  }
  return path;
}

bool IsMissing(DWORD err) {
  return err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND;
}

// Held by someone else: the refusals that a retry may get past.
bool IsBusy(DWORD err) {
  return err == ERROR_SHARING_VIOLATION || err == ERROR_LOCK_VIOLATION;
}

// The entries directly in a folder whose attributes pass keep.
template <typename Keep>
std::vector<std::string> ListEntries(const std::string& path, Keep keep) {
  std::vector<std::string> names;
  const std::wstring pattern = win::ExtendedPath(WithoutTrailingSeparators(path)) + L"\\*";
  WIN32_FIND_DATAW data;
  HANDLE h = ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch,
                                nullptr, 0);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD err = ::GetLastError();
    if (err == ERROR_FILE_NOT_FOUND) return names;   // a root with nothing in it
    throw Error("не удается прочитать папку " + path + ": " + win::ErrorText(err));
  }
  FindHandle find(h);
  for (;;) {
    const std::wstring_view name = data.cFileName;
    if (name != L"." && name != L".." && keep(data.dwFileAttributes)) {
      names.push_back(win::Narrow(name));
    }
    if (!::FindNextFileW(find.get(), &data)) {
      const DWORD err = ::GetLastError();
      if (err == ERROR_NO_MORE_FILES) return names;
      throw Error("не удается прочитать папку " + path + ": " + win::ErrorText(err));
    }
  }
}

// Removes a folder tree given in the "\\?\" form. Returns false when something in it is
// busy (the rest is removed); throws Error on other refusals.
bool RemoveTreeAt(const std::wstring& folder, const std::string& shownPath) {
  bool complete = true;
  {
    WIN32_FIND_DATAW data;
    HANDLE h = ::FindFirstFileExW((folder + L"\\*").c_str(), FindExInfoBasic, &data,
                                  FindExSearchNameMatch, nullptr, 0);
    if (h == INVALID_HANDLE_VALUE) {
      const DWORD err = ::GetLastError();
      if (IsMissing(err)) return true;
      throw Error("не удается удалить папку " + shownPath + ": " + win::ErrorText(err));
    }
    FindHandle find(h);
    do {
      const std::wstring_view name = data.cFileName;
      if (name == L"." || name == L"..") continue;
      const std::wstring child = folder + L"\\" + std::wstring(name);
      const DWORD attributes = data.dwFileAttributes;
      bool removed;
      if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        // A link to a folder goes itself; what it points to is not this tree's.
        if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
          if (!RemoveTreeAt(child, shownPath)) complete = false;
          continue;
        }
        removed = ::RemoveDirectoryW(child.c_str()) != 0;
      } else {
        removed = ::DeleteFileW(child.c_str()) != 0;
      }
      if (!removed) {
        const DWORD err = ::GetLastError();
        if (IsMissing(err)) continue;
        if (IsBusy(err)) {
          complete = false;
          continue;
        }
        throw Error("не удается удалить " + win::Narrow(child) + ": " + win::ErrorText(err));
      }
    } while (::FindNextFileW(find.get(), &data));
  }
  if (!complete) return false;
  if (!::RemoveDirectoryW(folder.c_str())) {
    const DWORD err = ::GetLastError();
    if (IsMissing(err)) return true;
    // Still not empty: a file in it was deleted while someone holds it open.
    if (IsBusy(err) || err == ERROR_DIR_NOT_EMPTY) return false;
    throw Error("не удается удалить папку " + shownPath + ": " + win::ErrorText(err));
  }
  return true;
}

// The user that this process runs as.
class UserSid {
 public:
  UserSid() {
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) {
      throw Error("не удается открыть маркер доступа процесса: " + win::ErrorText(::GetLastError()));
    }
    Handle owned(token);
    DWORD n = 0;
    ::GetTokenInformation(token, TokenUser, nullptr, 0, &n);
    buffer_.resize((n + sizeof(void*) - 1) / sizeof(void*));
    if (n == 0 || !::GetTokenInformation(token, TokenUser, buffer_.data(),
                                         static_cast<DWORD>(buffer_.size() * sizeof(void*)), &n)) {
      throw Error("не удается определить пользователя процесса: " + win::ErrorText(::GetLastError()));
    }
  }
  PSID get() const { return reinterpret_cast<const TOKEN_USER*>(buffer_.data())->User.Sid; }

 private:
  std::vector<void*> buffer_;   // pointer-aligned
};

// A security descriptor that makes the user the owner and lets nobody else in: one entry
// in a protected access list (nothing inherited from the parent), inherited by everything
// made inside.
class OwnerOnlyDescriptor {
 public:
  explicit OwnerOnlyDescriptor(PSID user) {
    const DWORD aclSize = sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) - sizeof(DWORD) + ::GetLengthSid(user);
    acl_.resize((aclSize + sizeof(DWORD) - 1) / sizeof(DWORD));
    PACL acl = reinterpret_cast<PACL>(acl_.data());
    if (!::InitializeAcl(acl, static_cast<DWORD>(acl_.size() * sizeof(DWORD)), ACL_REVISION) ||
        !::AddAccessAllowedAceEx(acl, ACL_REVISION, OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE,
                                 FILE_ALL_ACCESS, user) ||
        !::InitializeSecurityDescriptor(&descriptor_, SECURITY_DESCRIPTOR_REVISION) ||
        !::SetSecurityDescriptorOwner(&descriptor_, user, FALSE) ||
        !::SetSecurityDescriptorDacl(&descriptor_, TRUE, acl, FALSE) ||
        !::SetSecurityDescriptorControl(&descriptor_, SE_DACL_PROTECTED, SE_DACL_PROTECTED)) {
      throw Error("не удается составить список доступа: " + win::ErrorText(::GetLastError()));
    }
  }
  OwnerOnlyDescriptor(const OwnerOnlyDescriptor&) = delete;
  OwnerOnlyDescriptor& operator=(const OwnerOnlyDescriptor&) = delete;

  SECURITY_ATTRIBUTES Attributes() {
    SECURITY_ATTRIBUTES sa;
    sa.nLength = sizeof sa;
    sa.lpSecurityDescriptor = &descriptor_;
    sa.bInheritHandle = FALSE;
    return sa;
  }

 private:
  SECURITY_DESCRIPTOR descriptor_;
  std::vector<DWORD> acl_;
};

}  // namespace

void WindowsEnv::WriteLine(std::string_view text) { WriteTo(STD_OUTPUT_HANDLE, WithLineEnd(text)); }

void WindowsEnv::Write(std::string_view text) { WriteTo(STD_OUTPUT_HANDLE, text); }

void WindowsEnv::WaitKey() {
  HANDLE in = ::GetStdHandle(STD_INPUT_HANDLE);
  if (!IsConsole(in)) return;
  INPUT_RECORD record;
  DWORD n = 0;
  while (::ReadConsoleInputW(in, &record, 1, &n) && n == 1) {
    if (record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown) return;
  }
}

bool WindowsEnv::ConsoleIsTerminal() { return StdIsConsole(STD_OUTPUT_HANDLE); }

bool WindowsEnv::ErrorOutputIsTerminal() { return StdIsConsole(STD_ERROR_HANDLE); }

void WindowsEnv::ShowNotice(std::string_view text) {
  WriteErrorLine(text);
  if (StdIsConsole(STD_INPUT_HANDLE) && StdIsConsole(STD_OUTPUT_HANDLE)) {
    ::MessageBoxW(nullptr, win::Widen(text).c_str(), L"", MB_OK);
  }
}

void WindowsEnv::WriteErrorLine(std::string_view text) {
  WriteTo(STD_ERROR_HANDLE, WithLineEnd(text));
}

void WindowsEnv::SleepMs(int milliseconds) {
  ::Sleep(static_cast<DWORD>(std::max(milliseconds, 0)));
}

void WindowsEnv::Trace(std::string_view text, bool error) {
  const std::string entry = TraceEntryText(text, error);
  ::OutputDebugStringW(win::Widen("histconv: " + entry + "\n").c_str());
  const std::optional<std::wstring> path = EnvironmentValue(L"HISTCONV_TRACE");
  if (!path || path->empty()) return;
  const std::string line = WithLineEnd(entry);
  if (FILE* f = ::_wfopen(win::WidePath(win::Narrow(*path)).c_str(), L"ab")) {
    std::fwrite(line.data(), 1, line.size(), f);
    std::fclose(f);
  }
}

std::optional<std::string> WindowsEnv::EnvironmentVariable(const std::string& name) {
  const std::optional<std::wstring> value = EnvironmentValue(win::Widen(name).c_str());
  if (!value) return std::nullopt;
  return win::Narrow(*value);
}

bool WindowsEnv::FileExists(const std::string& path) {
  const DWORD attributes = ::GetFileAttributesW(win::WidePath(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool WindowsEnv::DirExists(const std::string& path) {
  const DWORD attributes = ::GetFileAttributesW(win::WidePath(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

RemoveResult WindowsEnv::RemoveFile(const std::string& path) {
  const std::wstring wide = win::WidePath(path);
  const DWORD attributes = ::GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES && IsMissing(::GetLastError())) {
    return RemoveResult::kMissing;
  }
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return RemoveResult::kDenied;
  }
  if (::DeleteFileW(wide.c_str())) return RemoveResult::kRemoved;
  const DWORD err = ::GetLastError();
  if (IsMissing(err)) return RemoveResult::kMissing;
  if (IsBusy(err)) return RemoveResult::kBusy;
  return RemoveResult::kDenied;
}

void WindowsEnv::MakeDirs(const std::string& path) {
  const std::string folder = WithoutTrailingSeparators(path);
  if (folder.empty() || DirExists(folder)) return;
  const std::string parent = FolderPart(folder);
  if (!parent.empty() && parent != folder) MakeDirs(parent);
  if (!::CreateDirectoryW(win::WidePath(folder).c_str(), nullptr)) {
    const DWORD err = ::GetLastError();
    if (DirExists(folder)) return;
    throw Error("не удается создать папку " + path + ": " + win::ErrorText(err));
  }
}

bool WindowsEnv::RemoveTree(const std::string& path) {
  return RemoveTreeAt(win::ExtendedPath(WithoutTrailingSeparators(path)), path);
}

std::vector<std::string> WindowsEnv::ListFiles(const std::string& path) {
  return ListEntries(path, [](DWORD attributes) {
    return (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
  });
}

std::vector<std::string> WindowsEnv::ListFolders(const std::string& path) {
  return ListEntries(path, [](DWORD attributes) {
    return (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) ==
           FILE_ATTRIBUTE_DIRECTORY;
  });
}

// Permission bits mean nothing here: a folder is private when this user owns it and every
// entry of its access list that allows anything names this user.
bool WindowsEnv::IsPrivateFolder(const std::string& path) {
  const std::wstring wide = win::WidePath(path);
  const DWORD attributes = ::GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES ||
      (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) !=
          FILE_ATTRIBUTE_DIRECTORY) {
    return false;
  }
  PSID owner = nullptr;
  PACL acl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (::GetNamedSecurityInfoW(wide.c_str(), SE_FILE_OBJECT,
                              OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner,
                              nullptr, &acl, nullptr, &descriptor) != ERROR_SUCCESS) {
    return false;
  }
  std::unique_ptr<void, LocalFreer> held(descriptor);
  try {
    const UserSid user;
    // No access list at all lets everybody in.
    if (owner == nullptr || acl == nullptr || !::EqualSid(owner, user.get())) return false;
    for (DWORD i = 0; i < acl->AceCount; ++i) {
      void* ace = nullptr;
      if (!::GetAce(acl, i, &ace)) return false;
      const BYTE type = static_cast<ACE_HEADER*>(ace)->AceType;
      if (type == ACCESS_DENIED_ACE_TYPE) continue;
      if (type != ACCESS_ALLOWED_ACE_TYPE) return false;
      PSID sid = &static_cast<ACCESS_ALLOWED_ACE*>(ace)->SidStart;
      if (!::EqualSid(sid, user.get())) return false;
    }
    return true;
  } catch (const Error&) {
    return false;
  }
}

std::optional<std::string> WindowsEnv::TempDir() {
  wchar_t buffer[MAX_PATH + 2];
  const DWORD n = ::GetTempPathW(MAX_PATH + 2, buffer);
  if (n == 0 || n > MAX_PATH + 1) return std::nullopt;
  std::string dir = win::Narrow(std::wstring_view(buffer, n));
  if (!DirExists(dir)) return std::nullopt;
  if (!IsSeparator(dir.back())) dir += kPathSeparator;
  return dir;
}

std::string WindowsEnv::MakeUniqueDir(const std::string& parent, const std::string& prefix) {
  std::string base = parent;
  if (!base.empty() && !IsSeparator(base.back())) base += kPathSeparator;
  const UserSid user;
  OwnerOnlyDescriptor descriptor(user.get());
  SECURITY_ATTRIBUTES sa = descriptor.Attributes();
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device random;
  std::uniform_int_distribution<int> pick(0, static_cast<int>(sizeof kLetters) - 2);
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string path = base + prefix;
    for (int i = 0; i < 6; ++i) path += kLetters[pick(random)];
    if (::CreateDirectoryW(win::WidePath(path).c_str(), &sa)) return path + kPathSeparator;
    const DWORD err = ::GetLastError();
    if (err != ERROR_ALREADY_EXISTS) {
      throw Error("не удается создать папку " + path + ": " + win::ErrorText(err));
    }
  }
  throw Error("не удается создать новую папку " + base + prefix + "XXXXXX");
}

std::optional<uint64_t> WindowsEnv::FreeSpace(const std::string& path) {
  // The call takes a folder: a file is asked about through the folder that holds it.
  std::string folder = path;
  if (!DirExists(folder)) folder = FolderPart(path);
  if (folder.empty()) folder = ".";
  if (!IsSeparator(folder.back())) folder += kPathSeparator;
  ULARGE_INTEGER available;
  if (!::GetDiskFreeSpaceExW(win::WidePath(folder).c_str(), &available, nullptr, nullptr)) {
    return std::nullopt;
  }
  return static_cast<uint64_t>(available.QuadPart);
}

int64_t WindowsEnv::ProcessId() { return static_cast<int64_t>(::GetCurrentProcessId()); }

bool WindowsEnv::ProcessAlive(int64_t pid) {
  // Ids are 32-bit unsigned; 0 is the idle process, never a run of this tool.
  if (pid <= 0 || pid > static_cast<int64_t>(UINT32_MAX)) return false;
  HANDLE h = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE,
                           static_cast<DWORD>(pid));
  if (h == nullptr) {
    // A process of another user that may not be opened still runs.
    return ::GetLastError() == ERROR_ACCESS_DENIED;
  }
  Handle process(h);
  DWORD code = 0;
  if (!::GetExitCodeProcess(h, &code)) return true;
  // An exit code of STILL_ACTIVE may also be a real one: the wait tells.
  return code == STILL_ACTIVE && ::WaitForSingleObject(h, 0) == WAIT_TIMEOUT;
}

bool WindowsEnv::OpenBrowser(const std::string& url) {
  // Only web addresses: ShellExecuteW would as readily start a program or open a file.
  if (url.rfind("http://", 0) != 0 && url.rfind("https://", 0) != 0) return false;
  // The shell may hand the address to a COM handler: the calling thread needs COM, in a
  // single-threaded apartment, without OLE1 DDE (which could block on a hung window).
  const HRESULT com = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof(info);
  // No error box from the shell: a failure is reported by the caller on the console.
  info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
  info.lpVerb = L"open";
  const std::wstring wide = win::Widen(url);
  info.lpFile = wide.c_str();
  info.nShow = SW_SHOWNORMAL;
  const bool started = ::ShellExecuteExW(&info) != FALSE;
  // S_FALSE: COM was already initialized on this thread, which still takes one uninitialize.
  if (SUCCEEDED(com)) ::CoUninitialize();
  return started;
}

std::string WindowsEnv::RandomBytes(std::size_t count) {
  std::string bytes(count, '\0');
  // BCryptGenRandom takes at most a ULONG per call.
  constexpr std::size_t kMaxChunk = 1u << 30;
  for (std::size_t done = 0; done < count;) {
    const std::size_t chunk = std::min(count - done, kMaxChunk);
    if (!BCRYPT_SUCCESS(::BCryptGenRandom(nullptr, reinterpret_cast<PUCHAR>(bytes.data() + done),
                                          static_cast<ULONG>(chunk),
                                          BCRYPT_USE_SYSTEM_PREFERRED_RNG))) {
      throw Error("не удается получить случайные байты (BCryptGenRandom)");
    }
    done += chunk;
  }
  return bytes;
}

namespace {

std::function<void()> g_onInterrupt;
std::atomic<bool> g_interrupted{false};

// Runs on a thread that the system starts for the console event.
BOOL WINAPI OnConsoleEvent(DWORD type) {
  switch (type) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      if (!g_interrupted.exchange(true) && g_onInterrupt) g_onInterrupt();
      return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      if (!g_interrupted.exchange(true) && g_onInterrupt) g_onInterrupt();
      // For these the system ends the process as soon as the handler returns: wait here so
      // that the program finishes its own way (its exit ends this thread too), within the
      // few seconds the system allows before it ends the process anyway.
      ::Sleep(INFINITE);
      return TRUE;
    default:
      return FALSE;
  }
}

}  // namespace

void WindowsEnv::OnInterrupt(std::function<void()> onInterrupt) {
  g_onInterrupt = std::move(onInterrupt);
  ::SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

void WindowsEnv::EndAsInterrupted() {
  constexpr UINT kControlCExit = 0xC000013A;   // STATUS_CONTROL_C_EXIT
  ::ExitProcess(kControlCExit);
}

bool RunsUnderWine() {
  HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

Env& Env::Default() {
  static WindowsEnv env;
  return env;
}

}  // namespace histconv
