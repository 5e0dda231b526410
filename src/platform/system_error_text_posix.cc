#include "platform/system_error_text.h"

namespace histconv {

std::string SystemErrorText(int64_t code) { return ErrnoText(static_cast<int>(code)); }

}  // namespace histconv
