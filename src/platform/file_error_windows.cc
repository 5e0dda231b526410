#include "platform/file_error_windows.h"

#include "platform/wide_text_windows.h"

namespace histconv::win {

FileError FileErrorFrom(const std::string& doing, uint32_t code, const std::string& advice) {
  return FileError::WithReason(doing, ErrorText(code), ErrnoFrom(code), advice);
}

}  // namespace histconv::win
