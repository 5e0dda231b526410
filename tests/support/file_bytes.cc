#include "support/file_bytes.h"

#include <cstdio>
#include <stdexcept>

#include "platform/env.h"

namespace histconv::testing {

std::string ReadFileBytes(const std::string& path) {
  std::string bytes;
  StdioFile in;
  try {
    in = Env::Default().OpenFileForRead(path);
  } catch (const FileError&) {
    return bytes;
  }
  char buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, in.get())) > 0) bytes.append(buffer, n);
  return bytes;
}

void WriteFileBytes(const std::string& path, std::string_view bytes) {
  StdioFile out = Env::Default().CreateOrTruncateFile(path);
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out.get()) == bytes.size();
  if (std::fclose(out.release()) != 0 || !written) throw std::runtime_error("cannot write " + path);
}

bool PathExists(const std::string& path) {
  Env& env = Env::Default();
  return env.FileExists(path) || env.DirExists(path);
}

std::string NoiseBytes(size_t n, uint32_t seed) {
  std::string bytes(n, '\0');
  uint32_t x = 2463534242u ^ seed;
  for (char& c : bytes) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    c = static_cast<char>(x);
  }
  return bytes;
}

}  // namespace histconv::testing
