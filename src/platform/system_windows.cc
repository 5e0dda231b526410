// The system facet on Windows: time, processors, the program's path and environment, random
// bytes, and interrupts.
#include "platform/api_windows.h"

#include <bcrypt.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <string>

#include "common/error.h"
#include "platform/handles_windows.h"
#include "platform/system_env.h"
#include "platform/wide_text_windows.h"
#include "platform/wine.h"

namespace histconv {

SystemEnv::SystemEnv() = default;

void SystemEnv::SleepMs(int milliseconds) {
  ::Sleep(static_cast<DWORD>(std::max(milliseconds, 0)));
}

unsigned SystemEnv::ProcessorCount() {
  DWORD_PTR mine = 0, system = 0;
  if (::GetProcessAffinityMask(::GetCurrentProcess(), &mine, &system) && mine != 0) {
    unsigned n = 0;
    for (; mine != 0; mine &= mine - 1) ++n;
    return n;
  }
  SYSTEM_INFO info;
  ::GetSystemInfo(&info);
  return std::max<unsigned>(1, info.dwNumberOfProcessors);
}

std::string SystemEnv::ExecutablePath() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) throw Error("не удается узнать путь программы: " + win::ErrorText(::GetLastError()));
    if (n < path.size()) {
      path.resize(n);
      // The running program's name may come in the "\\?\" form.
      if (path.rfind(L"\\\\?\\", 0) == 0 && path.rfind(L"\\\\?\\UNC\\", 0) != 0) path.erase(0, 4);
      return win::Narrow(path);
    }
    path.resize(path.size() * 2);
  }
}

std::optional<std::string> SystemEnv::EnvironmentVariable(const std::string& name) {
  const std::optional<std::wstring> value = win::EnvironmentValue(win::Widen(name).c_str());
  if (!value) return std::nullopt;
  return win::Narrow(*value);
}

std::string SystemEnv::RandomBytes(std::size_t count) {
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

void SystemEnv::OnInterrupt(std::function<void()> onInterrupt) {
  g_onInterrupt = std::move(onInterrupt);
  ::SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

void SystemEnv::EndAsInterrupted() {
  constexpr UINT kControlCExit = 0xC000013A;   // STATUS_CONTROL_C_EXIT
  ::ExitProcess(kControlCExit);
}

bool RunsUnderWine() {
  HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

Env& Env::Default() {
  static SystemEnv env;
  return env;
}

}  // namespace histconv
