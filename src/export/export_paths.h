// Paths of the export's output files.
#pragma once

#include <string>

#include "platform/files.h"

namespace histconv {

// Moves a file over another path, replacing a file there. Throws Error.
inline void MoveFileOver(const std::string& from, const std::string& to) {
  MoveFileReplacing(from, to);
}

}  // namespace histconv
