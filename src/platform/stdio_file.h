// An owned C stdio file: closed when it goes out of scope. A writer that must know whether
// its last writes reached the file closes it itself: std::fclose(file.release()).
#pragma once

#include <cstdio>
#include <memory>

namespace histconv {

struct StdioFileClose {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using StdioFile = std::unique_ptr<std::FILE, StdioFileClose>;

}  // namespace histconv
