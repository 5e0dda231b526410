// What the Windows facets of SystemEnv share: owned handles, the error codes that mean a
// missing or a busy file, the reading of an environment variable, and path ends.
#pragma once

#include "platform/api_windows.h"

#include <memory>
#include <optional>
#include <string>

namespace histconv::win {

// Closes a handle; INVALID_HANDLE_VALUE, which some calls give for none, is left alone.
struct HandleClose {
  void operator()(HANDLE h) const {
    if (h != INVALID_HANDLE_VALUE) ::CloseHandle(h);
  }
};
using Handle = std::unique_ptr<void, HandleClose>;

struct FindClose {
  void operator()(HANDLE h) const { ::FindClose(h); }
};
using FindHandle = std::unique_ptr<void, FindClose>;

inline bool IsMissing(DWORD err) {
  return err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND;
}

// Held by someone else: the refusals that a retry may get past.
inline bool IsBusy(DWORD err) {
  return err == ERROR_SHARING_VIOLATION || err == ERROR_LOCK_VIOLATION;
}

// A variable of this process's environment; absent when it is not set.
std::optional<std::wstring> EnvironmentValue(const wchar_t* name);

// The path without separators at its end, a root keeping its own ("C:\\", "\\").
std::string WithoutTrailingSeparators(std::string path);

}  // namespace histconv::win
