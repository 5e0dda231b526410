// Removal of the files an unpacked history leaves beside a path.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/env.h"

namespace histconv {

// The leftovers of an unpacked history beside path P, in this order: P with the extension
// ".parhist", ".sethist", ".erhist", ".xml" and ".csv", then P's folder with P's file name
// without its extension (the inner archive).
std::vector<std::string> LeftoverNames(const std::string& path);

// Removes those leftovers that exist as files (folders stay). For a kind other than ".his",
// and unless --save_his was given, then also removes the history database beside the path.
// Throws Error when a file cannot be removed.
void DeleteTempFiles(Env& env, const std::string& path, const std::string& kind);

// Removes the history database named like the path with the extension ".his": up to three
// attempts after pauses of 100, 200 and 300 ms while the file is held by someone. Returns 0
// when it is gone (or was never there); throws Error "Unable to close file<path>" after the
// third busy attempt, and at once on any other refusal.
int32_t DeleteHisFile(Env& env, const std::string& path);

}  // namespace histconv
