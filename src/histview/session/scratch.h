// The scratch folder of a viewer of a history database: a private folder of its own in the
// user's temporary folder, "temp_histview_XXXXXX", with an owner record (the process id of
// the viewer that made it) exactly as the converter keeps its workspaces. A viewer that was
// killed leaves its folder behind; the next viewer to start sweeps it: only folders of this
// kind, only private ones (the user's own), only when their owner process is gone.
#pragma once

#include <string>

#include "platform/env.h"

namespace histconv::view {

// "<temporary folder>/temp_histview", the beginning of every scratch folder's name; the
// source's folder stands in when the temporary folder cannot be told.
std::string ViewerScratchStem(Env& env, const std::string& sourcePath);

// Sweeps the scratch folders of ended viewers, then makes a new one with its owner record
// and returns its path (ending with the platform's separator). Throws Error.
std::string MakeViewerScratch(Env& env, const std::string& sourcePath);

// Sweeps the scratch folders of ended viewers (for a viewer that makes none of its own).
void SweepViewerScratch(Env& env, const std::string& sourcePath);

}  // namespace histconv::view
