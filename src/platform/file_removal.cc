#include "platform/file_removal.h"

namespace histconv {

bool RemoveFileWithRetries(Env& env, const std::string& path, int attempts) {
  for (int attempt = 1;; ++attempt) {
    env.SleepMs(attempt * 100);
    try {
      return env.RemoveFile(path);
    } catch (const FileError& e) {
      if (!e.Busy() || attempt >= attempts) throw;
    }
  }
}

bool RemoveFileQuietly(Env& env, const std::string& path) noexcept {
  try {
    env.RemoveFile(path);
    return true;
  } catch (...) {
    return false;
  }
}

bool RemoveTreeQuietly(Env& env, const std::string& path) noexcept {
  try {
    env.RemoveTree(path);
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace histconv
