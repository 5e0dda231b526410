#include "batch/whole_file.h"

namespace histconv::batch {

std::string ReadRest(std::FILE* in) {
  std::string bytes;
  char buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0) bytes.append(buffer, n);
  return bytes;
}

std::optional<std::string> ReadWholeFile(Env& env, const std::string& path) {
  StdioFile in = env.OpenFileForRead(path);
  if (!in) return std::nullopt;
  return ReadRest(in.get());
}

}  // namespace histconv::batch
