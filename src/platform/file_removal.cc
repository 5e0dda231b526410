#include "platform/file_removal.h"

namespace histconv {

RemoveResult RemoveFileWithRetries(Env& env, const std::string& path, int attempts) {
  RemoveResult result = RemoveResult::kBusy;
  for (int attempt = 1; attempt <= attempts && result == RemoveResult::kBusy; ++attempt) {
    env.SleepMs(attempt * 100);
    result = env.RemoveFile(path);
  }
  return result;
}

}  // namespace histconv
