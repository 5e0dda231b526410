#include "decode/record_reader.h"

#include <algorithm>
#include <cstring>
#include <system_error>
#include <utility>

#include "common/error.h"

namespace histconv {

RecordReader::RecordReader(Env& env, const std::string& path, size_t buffer_bytes) : path_(path) {
  file_ = env.OpenFileForRead(path).release();   // "не удается открыть <path>: ..."
  std::setvbuf(file_, nullptr, _IONBF, 0);   // the reader buffers itself
  // A small file gets a buffer of its own size; a record longer than that still fits,
  // since Fill grows the buffer to the record.
  uint64_t length = buffer_bytes;
  try {
    length = env.FileLength(path);
  } catch (const Error&) {
  }
  buffer_.resize(static_cast<size_t>(
      std::max<uint64_t>(64, std::min<uint64_t>(buffer_bytes, length))));
}

RecordReader::RecordReader(ByteSource source, const std::string& path, size_t buffer_bytes)
    : source_(std::move(source)), path_(path), buffer_(std::max<size_t>(64, buffer_bytes)) {}

RecordReader::~RecordReader() {
  if (file_) std::fclose(file_);
}

bool RecordReader::AtEnd() {
  if (pos_ < end_) return false;
  return !Fill(1);
}

// Moves the unread bytes to the front and reads until n of them are there or the file ends.
bool RecordReader::Fill(size_t n) {
  size_t have = end_ - pos_;
  if (have > 0 && pos_ > 0) std::memmove(buffer_.data(), buffer_.data() + pos_, have);
  pos_ = 0;
  end_ = have;
  if (buffer_.size() < n) buffer_.resize(n);
  while (end_ < n && !eof_) {
    size_t got = source_ ? source_(buffer_.data() + end_, buffer_.size() - end_)
                         : std::fread(buffer_.data() + end_, 1, buffer_.size() - end_, file_);
    end_ += got;
    if (got == 0) {
      if (!source_ && std::ferror(file_)) {
        throw Error("не удается прочитать " + path_ + " в байте " + std::to_string(offset_ + end_));
      }
      eof_ = true;
    }
  }
  return end_ >= n;
}

void RecordReader::ThrowShort(size_t n) const {
  throw Error("неожиданный конец файла " + path_ + ": запись с байта " + std::to_string(offset_) +
              " длиной в байтах " + std::to_string(n) + ", а в файле осталось байтов: " +
              std::to_string(end_ - pos_));
}

}  // namespace histconv
