#include "support/test_env.h"

#ifdef _WIN32
#include "support/windows_headers.h"
#include <tlhelp32.h>
#endif

#include <stdexcept>

#include "platform/file_removal.h"
#include "text/path_text.h"

namespace histconv::testing {

int64_t OtherRunningProcessId() {
#ifdef _WIN32
  const DWORD self = ::GetCurrentProcessId();
  HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) throw std::runtime_error("no process list");
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  int64_t found = 0;
  for (BOOL more = ::Process32FirstW(snapshot, &entry); more && found == 0;
       more = ::Process32NextW(snapshot, &entry)) {
    if (entry.th32ProcessID == 0 || entry.th32ProcessID == self) continue;
    HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ProcessID);
    if (process == nullptr) continue;
    ::CloseHandle(process);
    found = entry.th32ProcessID;
  }
  ::CloseHandle(snapshot);
  if (found == 0) throw std::runtime_error("no other running process");
  return found;
#else
  return 1;
#endif
}

TempDir::TempDir() {
  Env& env = Env::Default();
  const std::optional<std::string> temp = env.TempDir();
  if (!temp) throw std::runtime_error("no temporary folder");
  path_ = env.MakeUniqueDir(*temp, "histconv_test");
  while (IsSeparator(path_.back())) path_.pop_back();
}

TempDir::~TempDir() {
  RemoveTreeQuietly(Env::Default(), path_);
}

}  // namespace histconv::testing
