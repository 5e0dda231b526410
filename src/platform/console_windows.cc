// Console and trace on Windows: UTF-16 through WriteConsoleW on a console, so that the Russian
// texts show whatever the console's code page; UTF-8 bytes when redirected to a file or a
// pipe. Lines end with CR LF.
#include "platform/api_windows.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>

#include "platform/handles_windows.h"
#include "platform/system_env.h"
#include "platform/trace_text.h"
#include "platform/wide_text_windows.h"

namespace histconv {

namespace {

constexpr std::string_view kLineEnd = "\r\n";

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

}  // namespace

void SystemEnv::WriteLine(std::string_view text) { WriteTo(STD_OUTPUT_HANDLE, WithLineEnd(text)); }

void SystemEnv::Write(std::string_view text) { WriteTo(STD_OUTPUT_HANDLE, text); }

void SystemEnv::WaitKey() {
  HANDLE in = ::GetStdHandle(STD_INPUT_HANDLE);
  if (!IsConsole(in)) return;
  INPUT_RECORD record;
  DWORD n = 0;
  while (::ReadConsoleInputW(in, &record, 1, &n) && n == 1) {
    if (record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown) return;
  }
}

bool SystemEnv::ConsoleIsTerminal() { return StdIsConsole(STD_OUTPUT_HANDLE); }

bool SystemEnv::ErrorOutputIsTerminal() { return StdIsConsole(STD_ERROR_HANDLE); }

void SystemEnv::ShowNotice(std::string_view text) {
  WriteErrorLine(text);
  if (StdIsConsole(STD_INPUT_HANDLE) && StdIsConsole(STD_OUTPUT_HANDLE)) {
    ::MessageBoxW(nullptr, win::Widen(text).c_str(), L"", MB_OK);
  }
}

void SystemEnv::WriteErrorLine(std::string_view text) {
  WriteTo(STD_ERROR_HANDLE, WithLineEnd(text));
}

void SystemEnv::Trace(std::string_view text, bool error) {
  const std::string entry = TraceEntryText(text, error);
  ::OutputDebugStringW(win::Widen("histconv: " + entry + "\n").c_str());
  const std::optional<std::wstring> path = win::EnvironmentValue(L"HISTCONV_TRACE");
  if (!path || path->empty()) return;
  const std::string line = WithLineEnd(entry);
  if (FILE* f = ::_wfopen(win::WidePath(win::Narrow(*path)).c_str(), L"ab")) {
    std::fwrite(line.data(), 1, line.size(), f);
    std::fclose(f);
  }
}

}  // namespace histconv
