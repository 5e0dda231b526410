// What the user does about a failure that the system reports at a path: the line that
// follows its cause line (common/failure.h), chosen by the errno value (on Windows the
// system's codes reach errno through the same values).
#pragma once

#include <string>

namespace histconv {

// Empty for a code that asks for nothing in particular (the ending's own advice serves).
std::string ErrnoAdvice(int err, const std::string& path);

}  // namespace histconv
