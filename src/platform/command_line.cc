#include "platform/command_line.h"

namespace histconv {

namespace {

// One argument: in quotes when it is empty or holds a blank, a tab or a quote. Inside the
// quotes a quote is escaped with a backslash, and the backslashes before a quote (or before
// the closing one) are doubled; other backslashes stand for themselves.
void AppendArgument(std::string& line, const std::string& arg) {
  if (!arg.empty() && arg.find_first_of(" \t\n\v\"") == std::string::npos) {
    line += arg;
    return;
  }
  line += '"';
  size_t backslashes = 0;
  for (const char c : arg) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    line.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
    backslashes = 0;
    line += c;
  }
  line.append(backslashes * 2, '\\');
  line += '"';
}

}  // namespace

std::string WindowsCommandLine(const std::vector<std::string>& arguments) {
  std::string line;
  for (const std::string& arg : arguments) {
    if (!line.empty()) line += ' ';
    AppendArgument(line, arg);
  }
  return line;
}

}  // namespace histconv
