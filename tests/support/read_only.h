// Makes a file or folder unwritable for the test process, and undoes it at the end of its
// scope. POSIX: the permission bits, and for root (whom those do not stop) the immutable flag
// as well. Windows: the read-only attribute, which Windows honours for files only (and wine
// run by root not at all).
#pragma once

#include <string>

namespace histconv::testing {

class ReadOnly {
 public:
  explicit ReadOnly(const std::string& path);
  ~ReadOnly();
  ReadOnly(const ReadOnly&) = delete;
  ReadOnly& operator=(const ReadOnly&) = delete;
  // Whether writes are refused now (false: this file system or this kind of path keeps
  // nothing from the test process, as a folder on Windows).
  bool effective() const { return effective_; }

 private:
  std::string path_;
  unsigned long saved_ = 0;   // the mode bits (POSIX) or the attributes (Windows) before
  bool changed_ = false;      // whether saved_ is to be put back
  bool immutable_ = false;    // POSIX: the immutable flag was set
  bool effective_ = false;
};

}  // namespace histconv::testing
