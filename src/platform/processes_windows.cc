// This run's process, other processes, and the browser on Windows.
#include "platform/api_windows.h"

#include <objbase.h>
#include <shellapi.h>

#include <string>

#include "common/error.h"
#include "platform/handles_windows.h"
#include "platform/system_env.h"
#include "platform/wide_text_windows.h"

namespace histconv {

using win::Handle;

int64_t SystemEnv::ProcessId() { return static_cast<int64_t>(::GetCurrentProcessId()); }

bool SystemEnv::ProcessAlive(int64_t pid) {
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

void SystemEnv::OpenBrowser(const std::string& url) {
  // Only web addresses: ShellExecuteW would as readily start a program or open a file.
  if (url.rfind("http://", 0) != 0 && url.rfind("https://", 0) != 0) {
    throw Error("браузер открывает только веб-адреса, а не " + url);
  }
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
  const DWORD err = started ? ERROR_SUCCESS : ::GetLastError();
  // S_FALSE: COM was already initialized on this thread, which still takes one uninitialize.
  if (SUCCEEDED(com)) ::CoUninitialize();
  if (!started) throw Error("не удается открыть браузер: " + win::ErrorText(err));
}

}  // namespace histconv
