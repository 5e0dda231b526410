/*
 * Reads environment variables and trims path ends for the Windows code.
 */
#include "platform/handles_windows.h"

#include "text/path_text.h"

namespace histconv::win {

std::optional<std::wstring> EnvironmentValue(const wchar_t* name) {
  DWORD n = ::GetEnvironmentVariableW(name, nullptr, 0);
  if (n == 0) return std::nullopt;
  std::wstring value(n, L'\0');
  n = ::GetEnvironmentVariableW(name, value.data(), n);
  // Success gives the length without the terminator; n at or above the size means the value grew
  // between the calls.
  if (n == 0 || n >= value.size()) return std::nullopt;
  value.resize(n);
  return value;
}

std::string WithoutTrailingSeparators(std::string path) {
  while (path.size() > 1 && IsSeparator(path.back())) {
    // Keeps "C:\" whole, since "C:" alone means the drive's current folder.
    if (path.size() == 3 && path[1] == ':') break;
    path.pop_back();
  }
  return path;
}

}  // namespace histconv::win
