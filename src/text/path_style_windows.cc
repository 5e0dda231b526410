#include "text/path_style.h"

namespace histconv {

namespace {

bool IsDriveLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace

const char kPathSeparator = '\\';

bool HasForbiddenPathCharacter(std::string_view path) {
  // The device and long-path prefixes hold a "?" or "." of their own.
  for (std::string_view prefix : {"\\\\?\\", "\\\\.\\"}) {
    if (path.substr(0, prefix.size()) == prefix) {
      path.remove_prefix(prefix.size());
      break;
    }
  }
  for (size_t i = 0; i < path.size(); ++i) {
    const char c = path[i];
    if (IsForbiddenEverywhere(c) || c == '*' || c == '?') return true;
    if (c == ':' && !(i == 1 && IsDriveLetter(path[0]))) return true;
  }
  return false;
}

}  // namespace histconv
