// The temporary files of the export: every file the export writes (the export XML, the
// summary report) is first written under a hidden name beside its target,
// ".histconv-<process id>-<n>.<kind>.tmp", and then renamed into place, so that a target
// is either whole or untouched. A run that is killed half-way leaves its temporary file
// behind; the next export into that folder removes it.
#pragma once

#include <string>

#include "platform/env.h"

namespace histconv {

// A path in the folder for a new temporary file of this process ("xml" or "txt" kind)
// that no file holds yet.
std::string NewExportTempPath(Env& env, const std::string& folder, const std::string& kind);

// Removes the temporary files of finished runs from the folder: the hidden names above
// whose process id names no running process (never this process's own). Refusals and a
// folder that cannot be listed are ignored: these files are not this run's.
void RemoveAbandonedExportTemps(Env& env, const std::string& folder);

// Whether a file name is such a temporary file; gives its process id.
bool IsExportTempName(const std::string& name, long* pid);

}  // namespace histconv
