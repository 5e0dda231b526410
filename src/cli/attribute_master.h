// The command-line scan and the checks the pipeline applies to its results.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/attributes.h"
#include "platform/env.h"

namespace histconv {

// Set to 1 by --save_his, never reset by the tool.
extern int32_t G_saveHisFlag;

// Scans the arguments (without the program's name) into a record. A bare -src file name
// gets "./" (".\\" on Windows) in front, in the list as well as in the record. Throws Error
// for a command line that cannot be read: an attribute standing last without its value, an
// -out value of fewer than two characters, a -src or -out value holding a character that
// paths cannot hold (HasForbiddenPathCharacter).
Attributes AttributeMaster(Env& env, std::vector<std::string>& args);

// 0 when the folder part of the path names an existing folder, else -9. Throws Error when
// the path holds a character that paths cannot hold.
int32_t PathVerify(Env& env, const std::optional<std::string>& path);

// A window bound as -dt and -enddt take it: "_" stands for the blank and "-" for ":" (the
// documented form yyyy.MM.dd_HH-mm-ss), then a date-time text is normalised to
// "yyyy.MM.dd HH:mm:ss"; a text that does not parse stays as replaced, so that DateVerify
// rejects it.
std::string WindowBound(const std::string& value);

// 0 when the text is a date and time, else -11.
int32_t DateVerify(const std::optional<std::string>& text);

}  // namespace histconv
