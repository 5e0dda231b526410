// Whole files read into memory: the small texts of a batch (lists, journals, tables, facts).
#pragma once

#include <cstdio>
#include <optional>
#include <string>

#include "platform/env.h"

namespace histconv::batch {

// Everything left to read from a stream; errno tells, with ferror, whether it all came.
std::string ReadRest(std::FILE* in);

// The bytes of a file; absent when it cannot be opened, `why` (when given) then receiving
// the system's reason.
std::optional<std::string> ReadWholeFile(Env& env, const std::string& path,
                                         std::string* why = nullptr);

}  // namespace histconv::batch
