#include "text/path_style.h"

namespace histconv {

namespace {

bool IsDriveLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Whether a text is the word, in any letter case (ASCII).
bool SameWord(std::string_view text, std::string_view word) {
  if (text.size() != word.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if ((c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c) != word[i]) return false;
  }
  return true;
}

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

bool IsDeviceName(std::string_view fileName) {
  // Windows looks at the name up to its first dot (a colon ends it too) and drops the
  // blanks at the end of that part.
  std::string_view stem = fileName.substr(0, fileName.find_first_of(".:"));
  while (!stem.empty() && stem.back() == ' ') stem.remove_suffix(1);
  for (std::string_view device : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"}) {
    if (SameWord(stem, device)) return true;
  }
  const std::string_view port = stem.substr(0, 3);
  if (stem.size() < 4 || !(SameWord(port, "COM") || SameWord(port, "LPT"))) return false;
  const std::string_view number = stem.substr(3);
  // A digit, or the superscript one, two or three (in UTF-8).
  return (number.size() == 1 && number[0] >= '0' && number[0] <= '9') ||
         number == "\xC2\xB9" || number == "\xC2\xB2" || number == "\xC2\xB3";
}

}  // namespace histconv
