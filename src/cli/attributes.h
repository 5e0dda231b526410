// The parsed command line of one run.
#pragma once

#include <optional>
#include <string>

namespace histconv {

// Seven texts, each absent until the command line sets it (absent is not the same as empty),
// and the window bounds as typed, which the lines about them quote.
struct Attributes {
  std::optional<std::string> sBeginTime;   // -dt, normalised to "yyyy.MM.dd HH:mm:ss" when it parses
  std::optional<std::string> sEndTime;     // -enddt, the same
  std::optional<std::string> sXmlPath;     // -out: a file path, or a folder path ending with a separator
  std::optional<std::string> sDbPath;      // -src: the history archive or history database
  std::optional<std::string> sReportPath;  // -rept
  std::optional<std::string> sExtension;   // extension of sDbPath, dot included, as typed
  std::optional<std::string> sTempPath;    // where the workspaces of archive runs are made
  std::optional<std::string> sBeginTyped;  // -dt as typed
  std::optional<std::string> sEndTyped;    // -enddt as typed
};

}  // namespace histconv
