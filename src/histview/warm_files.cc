#include "histview/warm_files.h"

#include <cstdio>

namespace histconv::view {

void WarmFiles(Env& env, const std::vector<std::string>& paths) {
  std::vector<char> block(1 << 20);
  for (const std::string& path : paths) {
    StdioFile file = env.OpenFileForRead(path);
    if (!file) continue;
    while (std::fread(block.data(), 1, block.size(), file.get()) == block.size()) {
    }
  }
}

}  // namespace histconv::view
