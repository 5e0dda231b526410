// Whole files as bytes, for the files that a test sets up and the ones it checks. Paths are
// UTF-8 (the platform's own file calls, so that names outside ASCII work on Windows too).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace histconv::testing {

// The whole content of a file; "" when it cannot be read (or is missing).
std::string ReadFileBytes(const std::string& path);
// Makes the file hold exactly these bytes (created or truncated); throws std::runtime_error
// when it cannot, so that a test never goes on with a set-up that did not happen.
void WriteFileBytes(const std::string& path, std::string_view bytes);
// Whether a file or a folder is there.
bool PathExists(const std::string& path);
// Bytes that do not compress (xorshift), different for every seed: an archive holding them
// is as large as they are.
std::string NoiseBytes(size_t n, uint32_t seed = 0);

}  // namespace histconv::testing
