// Whole files read into memory: the small texts of a batch (lists, journals, tables, facts).
#pragma once

#include <cstdio>
#include <optional>
#include <string>

#include "platform/env.h"

namespace histconv::batch {

// Everything left to read from a stream; errno tells, with ferror, whether it all came.
std::string ReadRest(std::FILE* in);

// The bytes of a file; absent (errno set) when it cannot be opened.
std::optional<std::string> ReadWholeFile(Env& env, const std::string& path);

}  // namespace histconv::batch
