#include "platform/command_line.h"

#include "platform/api_windows.h"
#include "platform/wide_text_windows.h"

#include <shellapi.h>

namespace histconv {

std::vector<std::string> ProgramArguments(int, char**) {
  int count = 0;
  wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  std::vector<std::string> args;
  if (wide == nullptr) return args;
  for (int i = 1; i < count; ++i) args.push_back(win::Narrow(wide[i]));
  ::LocalFree(wide);
  return args;
}

}  // namespace histconv
