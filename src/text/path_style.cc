#include "text/path_style.h"

namespace histconv {

bool IsForbiddenEverywhere(char c) {
  const unsigned char u = static_cast<unsigned char>(c);
  return u < 0x20 || c == '"' || c == '<' || c == '>' || c == '|';
}

}  // namespace histconv
