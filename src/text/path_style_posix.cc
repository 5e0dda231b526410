#include "text/path_style.h"

namespace histconv {

const char kPathSeparator = '/';

bool HasForbiddenPathCharacter(std::string_view path) {
  for (char c : path) {
    if (IsForbiddenEverywhere(c)) return true;
  }
  return false;
}

bool IsDeviceName(std::string_view) { return false; }

}  // namespace histconv
