// Paths of the export's output files.
#pragma once

#include <string>

#include "platform/env.h"

namespace histconv {

// Moves a file over another path, replacing a file there. Throws Error.
inline void MoveFileOver(Env& env, const std::string& from, const std::string& to) {
  env.MoveFileReplacing(from, to);
}

}  // namespace histconv
