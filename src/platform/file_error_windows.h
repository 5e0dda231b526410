// FileError from a Windows error code (GetLastError), with the code's Russian text.
#pragma once

#include <cstdint>
#include <string>

#include "platform/file_error.h"

namespace histconv::win {

FileError FileErrorFrom(const std::string& doing, uint32_t code, const std::string& advice = {});

}  // namespace histconv::win
