// What a run tells about the command line that ended it, or that it ran as the user surely
// did not mean: the cause line and what to do (common/failure.h), naming the attribute and
// its value as typed. The console lines and the exit codes are the pipeline's.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/attributes.h"
#include "common/failure.h"
#include "platform/env.h"

namespace histconv {

// No -src (-12): args are the arguments as the scan saw them.
Failure NoSourceFailure(const std::vector<std::string>& args);

// A path whose folder part names no folder (-9): a bare file name, a root alone, a folder
// that does not exist or is a file.
Failure PathFailure(Env& env, std::string_view attribute, const std::string& path);

// A -dt or -enddt value that is no date and time (-11), with the documented form and an
// example: the value itself in that form when it reads as a date written with dashes.
Failure DateFailure(std::string_view attribute, const std::string& typed);

// A source extension that is neither ".htr" nor ".his" (-10).
Failure ExtensionFailure(const std::string& source, const std::string& extension);

// A source that is not there (-2, -3).
Failure MissingSourceFailure(Env& env, const std::string& source);

// A window whose begin lies after its end: no record can be in it (a warning).
std::optional<Failure> ReversedWindow(const Attributes& a);

// An export that holds no record (a warning): the window's bounds as typed, and the time of
// the history's last record when it has one.
Failure EmptyExport(const Attributes& a, const std::string& lastRecord);

// What to do about a failure that no stage handled when an -out or -rept value names an
// existing folder without the separator at its end: that path is at fault, whatever the
// failure says.
std::optional<std::string> FolderAsFileAdvice(Env& env, const Attributes& a);

}  // namespace histconv
