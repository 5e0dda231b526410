/*
 * Asks the system directly through the wide Windows calls, converting UTF-8 names on the way in
 * and values on the way out. RedirectedConsole swaps the process's standard handles for files and
 * keeps the old ones in saved_. The swap reaches code that calls GetStdHandle afterwards; a handle
 * fetched earlier still leads to the old place.
 */
#include "support/system_view.h"

#include "support/windows_headers.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <vector>

namespace histconv::testing {

namespace {

std::wstring Wide(const std::string& utf8) {
  // The first call only measures and the second fills. With an explicit length no terminator is
  // counted, so out has exactly the converted size; empty text gives 0 and an empty result.
  const int n = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()),
                                      nullptr, 0);
  std::wstring out(static_cast<size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
  return out;
}

std::string Narrow(const std::wstring& wide) {
  // Measured in bytes, not characters: one wide U+0416 needs two bytes in UTF-8.
  const int n = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                      nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out.data(), n,
                        nullptr, nullptr);
  return out;
}

std::string ReadAll(const std::string& path) {
  // The wide path keeps names outside the ANSI code page intact.
  std::ifstream in(std::filesystem::path(Wide(path)), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Points the standard handle at the file; returns the handle it replaced.
intptr_t Redirect(DWORD which, const std::string& path, bool write) {
  const HANDLE saved = ::GetStdHandle(which);
  // TRUE makes the handle inheritable, so a child process started with handle inheritance can use
  // it.
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  // Sharing lets ReadAll open the file while this handle is still open. CREATE_ALWAYS empties an
  // output file left from before, while the input file has to exist already.
  const HANDLE file = ::CreateFileW(Wide(path).c_str(), write ? GENERIC_WRITE : GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE, &sa,
                                    write ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                    nullptr);
  if (file == INVALID_HANDLE_VALUE || !::SetStdHandle(which, file)) {
    throw std::runtime_error("cannot redirect a standard handle to " + path);
  }
  return reinterpret_cast<intptr_t>(saved);
}

// In the order of saved_: input, output, error. The constructor and destructor must agree on it.
constexpr DWORD kHandles[3] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};

}  // namespace

const char* const kConsoleLineEnd = "\r\n";

std::optional<uint64_t> SystemFreeSpace(const std::string& folder) {
  std::wstring wide = Wide(folder);
  // GetDiskFreeSpaceExW needs the trailing backslash for a network share, so "\\server\share"
  // becomes "\\server\share\".
  if (!wide.empty() && wide.back() != L'\\' && wide.back() != L'/') wide += L'\\';
  ULARGE_INTEGER available;
  // The first result honours the caller's disk quota; the totals for the volume are not asked for.
  if (!::GetDiskFreeSpaceExW(wide.c_str(), &available, nullptr, nullptr)) return std::nullopt;
  return static_cast<uint64_t>(available.QuadPart);
}

std::optional<uint64_t> SystemAllocatedBytes(const std::string& path) {
  DWORD high = 0;
  const DWORD low = ::GetCompressedFileSizeW(Wide(path).c_str(), &high);
  // INVALID_FILE_SIZE can also be the true low half of a large size, so only the last error tells
  // a failure.
  if (low == INVALID_FILE_SIZE && ::GetLastError() != NO_ERROR) return std::nullopt;
  // A high half of 1 and a low half of 0 give 4294967296.
  return (static_cast<uint64_t>(high) << 32) | low;
}

std::optional<std::string> SetProcessVariable(const std::string& name,
                                              const std::optional<std::string>& value) {
  const std::wstring wname = Wide(name);
  std::optional<std::string> previous;
  // With no buffer the call returns the size including the terminator: 4 for "abc", and 1 for a
  // variable set to nothing. 0 therefore means that there is no value.
  const DWORD n = ::GetEnvironmentVariableW(wname.c_str(), nullptr, 0);
  if (n != 0) {
    std::wstring old(n, L'\0');
    const DWORD got = ::GetEnvironmentVariableW(wname.c_str(), old.data(), n);
    // The second call returns the length without the terminator, 3 for "abc", so the spare
    // character is cut off.
    old.resize(got);
    previous = Narrow(old);
  }
  ::SetEnvironmentVariableW(wname.c_str(), value ? Wide(*value).c_str() : nullptr);
  return previous;
}

RedirectedConsole::RedirectedConsole(const std::string& folder)
    : out_path_(folder + "\\stdout"), err_path_(folder + "\\stderr"), in_path_(folder + "\\stdin") {
  // Creates the empty input file first, since Redirect opens it with OPEN_EXISTING.
  std::ofstream(std::filesystem::path(Wide(in_path_)), std::ios::binary).flush();
  std::fflush(stdout);
  std::fflush(stderr);
  saved_[0] = Redirect(STD_INPUT_HANDLE, in_path_, false);
  saved_[1] = Redirect(STD_OUTPUT_HANDLE, out_path_, true);
  saved_[2] = Redirect(STD_ERROR_HANDLE, err_path_, true);
}

RedirectedConsole::~RedirectedConsole() {
  for (int i = 0; i < 3; ++i) {
    // The file's handle is kept nowhere else, so it is fetched before the old one goes back and
    // closed after. Whatever is the standard handle at this moment gets closed.
    const HANDLE file = ::GetStdHandle(kHandles[i]);
    ::SetStdHandle(kHandles[i], reinterpret_cast<HANDLE>(saved_[i]));
    ::CloseHandle(file);
  }
}

std::string RedirectedConsole::Output() const { return ReadAll(out_path_); }
std::string RedirectedConsole::ErrorOutput() const { return ReadAll(err_path_); }

}  // namespace histconv::testing
