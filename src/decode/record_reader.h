// Sequential reading of a binary history file: fixed-size records of little-endian
// integers, taken from a large buffer so that a record costs no system call.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "platform/env.h"

namespace histconv {

// Where a reader without a file takes its bytes: fills up to n bytes at dst and returns how
// many it filled, 0 once no more will come; throws to fail the reading.
using ByteSource = std::function<size_t(unsigned char* dst, size_t n)>;

class RecordReader {
 public:
  // Opens the file for reading, with a buffer of the file's length up to buffer_bytes.
  // Throws Error when it cannot be opened.
  RecordReader(Env& env, const std::string& path, size_t buffer_bytes = size_t{4} << 20);
  // Reads the bytes that source gives as if they were the file at path (named in errors).
  RecordReader(ByteSource source, const std::string& path, size_t buffer_bytes = size_t{256} << 10);
  ~RecordReader();
  RecordReader(const RecordReader&) = delete;
  RecordReader& operator=(const RecordReader&) = delete;

  // Whether the read position has reached the end of the file.
  bool AtEnd();
  // The next n bytes, valid until the next call. Throws Error when the file ends first.
  const unsigned char* Take(size_t n) {
    if (end_ - pos_ < n && !Fill(n)) ThrowShort(n);
    const unsigned char* p = buffer_.data() + pos_;
    pos_ += n;
    offset_ += n;
    return p;
  }
  // Bytes taken so far.
  uint64_t Offset() const { return offset_; }
  // The size of the read buffer: the file's length, up to buffer_bytes.
  size_t BufferBytes() const { return buffer_.size(); }

 private:
  bool Fill(size_t n);   // whether n unread bytes are now available
  [[noreturn]] void ThrowShort(size_t n) const;

  std::FILE* file_ = nullptr;
  ByteSource source_;   // instead of file_, when set
  std::string path_;
  std::vector<unsigned char> buffer_;
  size_t pos_ = 0;   // next unread byte in buffer_
  size_t end_ = 0;   // end of the valid bytes in buffer_
  uint64_t offset_ = 0;
  bool eof_ = false;
};

inline int32_t LoadInt32LE(const unsigned char* p) {
  uint32_t v = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
               static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
  return static_cast<int32_t>(v);
}

inline int16_t LoadInt16LE(const unsigned char* p) {
  return static_cast<int16_t>(static_cast<uint16_t>(p[0] | p[1] << 8));
}

}  // namespace histconv
