// --save_his on the archive road: the history database is built inside the workspace, which
// goes at the end of the run; a copy beside the source keeps it.
#pragma once

#include <cstdint>
#include <string>

#include "platform/env.h"

namespace histconv {

// Set to 1 by --save_his, never reset by the tool.
extern int32_t G_saveHisFlag;

// Copies the history database to the source path with the extension ".his". An existing
// file (or anything else) of that name is never replaced: then nothing is kept and one line
// on the error output says so; so it does when the copy cannot be written. Returns whether
// it was kept.
bool KeepHistoryDatabase(Env& env, const std::string& dbPath, const std::string& sourcePath);

}  // namespace histconv
