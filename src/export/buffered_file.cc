#include "export/buffered_file.h"

#include <cerrno>
#include <cstring>

#include "common/error.h"
#include "platform/system_error_advice.h"
#include "platform/system_error_text.h"

namespace histconv {

namespace {

[[noreturn]] void Fail(const char* what, const std::string& path, int err) {
  throw Error(std::string(what) + " " + path + ": " + ErrnoText(err), ErrnoAdvice(err, path));
}

}  // namespace

BufferedFile::BufferedFile(Env& env, const std::string& path) : env_(env), path_(path) {
  try {
    file_ = env.CreateNewFile(path).release();
  } catch (const FileError& e) {
    Fail("не удается создать", path, e.code());
  }
  std::setvbuf(file_, nullptr, _IONBF, 0);   // our own buffer is the only one
  buffer_.reserve(kBufferSize + kBufferSize / 4);
}

BufferedFile::~BufferedFile() {
  if (file_) std::fclose(file_);
}

void BufferedFile::Flush() {
  if (file_ == nullptr) throw Error("запись в закрытый файл " + path_);
  if (!buffer_.empty() && std::fwrite(buffer_.data(), 1, buffer_.size(), file_) != buffer_.size()) {
    Fail("не удается записать", path_, errno);
  }
  written_ += buffer_.size();
  buffer_.clear();
  if (written_ - writtenOut_ >= kWriteOutBytes) {
    env_.StartWritingOut(file_, writtenOut_, written_ - writtenOut_);
    writtenOut_ = written_;
  }
}

void BufferedFile::Close() {
  Flush();
  std::FILE* f = file_;
  file_ = nullptr;
  if (std::fclose(f) != 0) Fail("не удается записать", path_, errno);
}

}  // namespace histconv
