// Removal of a file that someone else may still hold for a moment.
#pragma once

#include <string>

#include "platform/env.h"

namespace histconv {

// Removes the file in up to `attempts` attempts, each after a pause of attempt x 100 ms
// (100, 200, 300 ms, ...), trying again while the file is busy. Returns kRemoved or
// kMissing once the file is gone, kDenied at once on any other refusal (no further
// attempt), and kBusy when the file is still held after the last attempt.
RemoveResult RemoveFileWithRetries(Env& env, const std::string& path, int attempts);

}  // namespace histconv
