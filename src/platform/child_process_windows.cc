// Child processes on Windows: CreateProcessW with a quoted command line, in a process group
// of its own (for Ctrl+Break) and a job object (for the whole tree, and so that the tree ends
// with this process).
#include "platform/api_windows.h"

#include <algorithm>
#include <cwctype>
#include <memory>
#include <mutex>

#include "common/error.h"
#include "platform/command_line.h"
#include "platform/handles_windows.h"
#include "platform/system_env.h"
#include "platform/wide_text_windows.h"

namespace histconv {

namespace {

using win::Handle;

// The exit code of a process ended by Kill.
constexpr UINT kKilledCode = 1;

class WindowsChild : public ChildProcess {
 public:
  WindowsChild(Handle process, Handle job, DWORD id)
      : process_(std::move(process)), job_(std::move(job)), id_(id) {}
  ~WindowsChild() override {
    if (!Wait(0)) {
      Kill();
      Wait(-1);
    }
  }

  int64_t Id() const override { return id_; }

  std::optional<ProcessEnd> Wait(int timeoutMs) override {
    const DWORD wait = timeoutMs < 0 ? INFINITE : static_cast<DWORD>(timeoutMs);
    if (::WaitForSingleObject(process_.get(), wait) != WAIT_OBJECT_0) return std::nullopt;
    DWORD code = 0;
    ::GetExitCodeProcess(process_.get(), &code);
    ProcessEnd end;
    end.code = static_cast<int32_t>(code);
    return end;
  }

  void Interrupt() override {
    if (::WaitForSingleObject(process_.get(), 0) == WAIT_OBJECT_0) return;
    // The id of a process started with CREATE_NEW_PROCESS_GROUP is its group's.
    ::GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, id_);
  }

  void Kill() override {
    if (job_ && ::TerminateJobObject(job_.get(), kKilledCode)) return;
    ::TerminateProcess(process_.get(), kKilledCode);
  }

 private:
  Handle process_;
  Handle job_;
  const DWORD id_;
};

std::wstring Upper(std::wstring text) {
  for (wchar_t& c : text) c = static_cast<wchar_t>(std::towupper(c));
  return text;
}

// This process's environment block with the variables of start set on top (names compare
// without case, as Windows compares them).
std::wstring ChildEnvironment(const ProcessStart& start) {
  std::vector<std::wstring> names;
  for (const auto& v : start.environment) names.push_back(Upper(win::Widen(v.first)));
  std::wstring block;
  wchar_t* inherited = ::GetEnvironmentStringsW();
  if (inherited != nullptr) {
    for (const wchar_t* p = inherited; *p != L'\0'; p += std::wcslen(p) + 1) {
      const std::wstring entry = p;
      // Entries such as "=C:=C:\\dir" (a drive's current folder) start with "=".
      const size_t eq = entry.find(L'=', 1);
      const std::wstring name = Upper(entry.substr(0, eq));
      if (std::find(names.begin(), names.end(), name) != names.end()) continue;
      block += entry;
      block += L'\0';
    }
    ::FreeEnvironmentStringsW(inherited);
  }
  for (const auto& [name, value] : start.environment) {
    block += win::Widen(name + "=" + value);
    block += L'\0';
  }
  block += L'\0';
  return block;
}

// Whether this process has a console that its children may share.
bool HasConsole() { return ::GetConsoleWindow() != nullptr; }

// A job that ends its processes when its last handle closes: with this process, should it
// be ended itself. Null when none can be made (a child then ends alone).
Handle KillOnCloseJob() {
  Handle job(::CreateJobObjectW(nullptr, nullptr));
  if (!job) return nullptr;
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  if (!::SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits,
                                 sizeof limits)) {
    return nullptr;
  }
  return job;
}

// Handles are made inheritable only while one child is being created, so that no child
// receives the output file of another started at the same time.
std::mutex g_creating;

}  // namespace

std::unique_ptr<ChildProcess> SystemEnv::StartProcess(const ProcessStart& start) {
  std::vector<std::string> words{start.program};
  words.insert(words.end(), start.arguments.begin(), start.arguments.end());
  std::wstring commandLine = win::Widen(WindowsCommandLine(words));
  std::wstring environment = ChildEnvironment(start);
  const std::wstring program = win::WidePath(start.program);

  Handle input(::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  // The parent's handle goes right after the start: the file can then be moved once the
  // child has ended.
  Handle output(::CreateFileW(win::WidePath(start.outputPath).c_str(), GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (output.get() == INVALID_HANDLE_VALUE) {
    const DWORD err = ::GetLastError();
    throw Error("не удается создать файл " + start.outputPath + ": " + win::ErrorText(err));
  }
  Handle job = KillOnCloseJob();

  PROCESS_INFORMATION info{};
  {
    std::lock_guard<std::mutex> lock(g_creating);
    ::SetHandleInformation(input.get(), HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    ::SetHandleInformation(output.get(), HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = input.get();
    si.hStdOutput = output.get();
    si.hStdError = output.get();
    DWORD flags = CREATE_UNICODE_ENVIRONMENT | CREATE_NEW_PROCESS_GROUP | CREATE_SUSPENDED;
    // Without a console of its own to share, a console program would open a window.
    if (!HasConsole()) flags |= CREATE_NO_WINDOW;
    const BOOL created = ::CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr,
                                          TRUE, flags, environment.data(), nullptr, &si, &info);
    const DWORD err = ::GetLastError();
    ::SetHandleInformation(input.get(), HANDLE_FLAG_INHERIT, 0);
    ::SetHandleInformation(output.get(), HANDLE_FLAG_INHERIT, 0);
    if (!created) {
      throw Error("не удается запустить " + start.program + ": " + win::ErrorText(err));
    }
  }
  Handle process(info.hProcess);
  Handle thread(info.hThread);
  // In the job before it runs a single instruction, so that everything it starts is in it
  // too. A system that refuses (an older one, inside a job of its own) leaves the child alone.
  if (job && !::AssignProcessToJobObject(job.get(), process.get())) job.reset();
  ::ResumeThread(thread.get());
  return std::make_unique<WindowsChild>(std::move(process), std::move(job), info.dwProcessId);
}

}  // namespace histconv
