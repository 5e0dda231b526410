// Removal of a file that someone else may still hold for a moment, and removal where a
// failure changes nothing for the caller.
#pragma once

#include <string>

#include "platform/env.h"

namespace histconv {

// Removes the file in up to `attempts` attempts, each after a pause of attempt x 100 ms
// (100, 200, 300 ms, ...), trying again while the file is busy. True once it is removed,
// false when there was none. Throws the FileError of the last attempt when the file is
// still held, and at once on any other refusal.
bool RemoveFileWithRetries(Env& env, const std::string& path, int attempts);

// Removes a file or a folder tree that only this run made and nobody else reads (a leftover
// of a failed step, a cleanup in a destructor): what cannot be removed stays. True when
// nothing is left.
bool RemoveFileQuietly(Env& env, const std::string& path) noexcept;
bool RemoveTreeQuietly(Env& env, const std::string& path) noexcept;

}  // namespace histconv
