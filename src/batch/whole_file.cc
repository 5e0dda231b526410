#include "batch/whole_file.h"

namespace histconv::batch {

std::string ReadRest(std::FILE* in) {
  std::string bytes;
  char buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0) bytes.append(buffer, n);
  return bytes;
}

std::optional<std::string> ReadWholeFile(Env& env, const std::string& path, std::string* why) {
  StdioFile in;
  try {
    in = env.OpenFileForRead(path);
  } catch (const FileError& e) {
    if (why != nullptr) *why = e.reason();
    return std::nullopt;
  }
  return ReadRest(in.get());
}

}  // namespace histconv::batch
