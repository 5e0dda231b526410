// A file written through one large buffer: the caller appends to the buffer and the
// file takes it in big blocks. Every failure throws Error; the destructor closes silently.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/env.h"

namespace histconv {

class BufferedFile {
 public:
  static constexpr size_t kBufferSize = 1 << 20;

  // Creates the file new; fails when one of that name exists.
  BufferedFile(Env& env, const std::string& path);
  ~BufferedFile();
  BufferedFile(const BufferedFile&) = delete;
  BufferedFile& operator=(const BufferedFile&) = delete;

  std::string& buffer() { return buffer_; }
  // Hands the buffer to the file once it holds a block.
  void MaybeFlush() {
    if (buffer_.size() >= kBufferSize) Flush();
  }
  void Flush();
  // Flushes and closes; reports a failure of the last writes.
  void Close();
  const std::string& path() const { return path_; }

 private:
  // Every this many bytes written, their writing out is started (StartWritingOut).
  static constexpr uint64_t kWriteOutBytes = uint64_t{8} << 20;

  Env& env_;
  std::FILE* file_ = nullptr;
  std::string path_;
  std::string buffer_;
  uint64_t written_ = 0;       // bytes handed to the file
  uint64_t writtenOut_ = 0;    // of them, those whose writing out was started
};

}  // namespace histconv
