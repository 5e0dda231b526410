// Makes a file or folder unwritable for the test process, and undoes it at the end of its
// scope. POSIX: the permission bits, and for root (whom those do not stop) the immutable flag
// as well. Windows: the read-only attribute for a file, an entry of the access list that
// refuses new files for a folder (wine, run by root, honours neither).
#pragma once

#include <string>

namespace histconv::testing {

class ReadOnly {
 public:
  explicit ReadOnly(const std::string& path);
  ~ReadOnly();
  ReadOnly(const ReadOnly&) = delete;
  ReadOnly& operator=(const ReadOnly&) = delete;
  // Whether writes are refused now (false: this file system keeps nothing from the test
  // process).
  bool effective() const { return effective_; }

 private:
  std::string path_;
  unsigned long saved_ = 0;   // the mode bits (POSIX) or the attributes (Windows) before
  bool changed_ = false;      // whether saved_ is to be put back
  bool immutable_ = false;    // POSIX: the immutable flag was set
  void* descriptor_ = nullptr;  // Windows: the folder's security descriptor before
  void* saved_acl_ = nullptr;   // Windows: its access list (inside descriptor_)
  bool effective_ = false;
};

}  // namespace histconv::testing
