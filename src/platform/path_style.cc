/*
 * Scans a path for characters that a file name may not hold; Windows builds also refuse "*", "?"
 * and stray colons. An empty path passes.
 */
#include "platform/path_style.h"

namespace histconv {

namespace {

bool ForbiddenEverywhere(char c) {
  // Unsigned, so that UTF-8 bytes from 0x80 up do not turn negative and count as control
  // characters.
  const unsigned char u = static_cast<unsigned char>(c);
  return u < 0x20 || c == '"' || c == '<' || c == '>' || c == '|';
}

#ifdef _WIN32
bool IsDriveLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
#endif

}  // namespace

bool HasForbiddenPathCharacter(std::string_view path) {
#ifdef _WIN32
  // The device and long-path prefixes hold a "?" or "." of their own.
  for (std::string_view prefix : {"\\\\?\\", "\\\\.\\"}) {
    if (path.substr(0, prefix.size()) == prefix) {
      path.remove_prefix(prefix.size());
      break;
    }
  }
  for (size_t i = 0; i < path.size(); ++i) {
    const char c = path[i];
    if (ForbiddenEverywhere(c) || c == '*' || c == '?') return true;
    // With its prefix gone, \\?\C:\x is scanned as C:\x, colon at index 1; in ab:c it is at 2 and
    // refused.
    if (c == ':' && !(i == 1 && IsDriveLetter(path[0]))) return true;
  }
  return false;
#else
  for (char c : path) {
    if (ForbiddenEverywhere(c)) return true;
  }
  return false;
#endif
}

}  // namespace histconv
