#include "histview/store/warm_files.h"

#include <cstdio>

namespace histconv::view {

uint64_t WarmFiles(Env& env, const std::vector<std::string>& paths, uint64_t maxBytes) {
  std::vector<char> block(1 << 20);
  uint64_t read = 0;
  for (const std::string& path : paths) {
    StdioFile file;
    try {
      file = env.OpenFileForRead(path);
    } catch (const FileError&) {
      continue;   // gone meanwhile: nothing to warm
    }
    while (read < maxBytes) {
      const size_t got = std::fread(block.data(), 1, block.size(), file.get());
      read += got;
      if (got < block.size()) break;
    }
  }
  return read;
}

}  // namespace histconv::view
