// The inner archive of a history archive, among the files that the history archive put into
// the workspace: the file named like the source without its extension. A source renamed
// after it was made lacks that file; then the one file among them that is itself an archive
// stands in for it. With none, or several, there is nothing to unpack, and the reason lists
// what the history archive holds.
#pragma once

#include <optional>
#include <string>

#include "platform/env.h"

namespace histconv {

struct InnerArchive {
  std::string path;      // in the workspace
  std::string standIn;   // when it stands in for the missing one: the line that says so
};

// The inner archive for the source in the workspace that the source was unpacked into;
// absent, with *why (when given) saying why, when there is none to take.
std::optional<InnerArchive> FindInnerArchive(Env& env, const std::string& sourcePath,
                                             const std::string& workspace, std::string* why);

}  // namespace histconv
