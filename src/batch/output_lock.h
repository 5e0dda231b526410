// One batch at a time in an output folder: the lock file .histbatch/lock holds the process
// id of the batch that owns the folder, and goes when that batch ends. A lock whose process
// has ended (a batch that was killed) is taken over.
#pragma once

#include <string>

#include "platform/env.h"

namespace histconv::batch {

class OutputLock {
 public:
  // Takes the lock in the batch's own folder (made as needed). Throws Error when another
  // running batch holds it or the folder cannot be written.
  OutputLock(Env& env, const std::string& batchFolder);
  ~OutputLock();
  OutputLock(const OutputLock&) = delete;
  OutputLock& operator=(const OutputLock&) = delete;

 private:
  Env& env_;
  std::string path_;
};

}  // namespace histconv::batch
