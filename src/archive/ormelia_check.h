// The check that a dictionary export XML is of the version this tool reads.
#pragma once

#include <cstdint>
#include <string>

#include "platform/env.h"

namespace histconv {

// 0 when the XML holds an element named exactly "ormelia" (no namespace prefix), at any
// depth; reading stops at the first one. Otherwise removes the leftovers named after the
// XML (DeleteTempFiles with the kind ".htr") and returns -8. Throws Error when the file
// cannot be opened or is not well-formed before such an element.
int32_t OrmeliaBlockVerificy(Env& env, const std::string& xmlPath);

}  // namespace histconv
