// The command-line scan and the checks the pipeline applies to its results.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/attributes.h"
#include "platform/env.h"

namespace histconv {

// Scans the arguments (without the program's name) into a record. A bare -src file name
// gets "./" (".\\" on Windows) in front, in the list as well as in the record. Throws Error
// for a command line that cannot be read: an attribute standing last without its value, an
// -out value of fewer than two characters, a -src or -out value holding a character that
// paths cannot hold (HasForbiddenPathCharacter).
Attributes AttributeMaster(Env& env, std::vector<std::string>& args);

// 0 when the folder part of the path names an existing folder, else -9. Throws Error when
// the path holds a character that paths cannot hold.
int32_t PathVerify(Env& env, const std::optional<std::string>& path);

// 0 when the text is a date and time, else -11.
int32_t DateVerify(const std::optional<std::string>& text);

}  // namespace histconv
