// The export of what the viewer shows: the converter's export (XmlMaker) and summary report
// over a window, written into a folder of the viewer, with the same bytes as the command
// line `histconv -src SOURCE -dt FROM -enddt TO` gives. The source database is only read:
// where the converter would re-point the export list for the controller version, the
// re-point is applied to what is exported instead.
#pragma once

#include <optional>
#include <string>

#include "platform/env.h"

namespace histconv::view {

struct ExportedWindow {
  int code = 0;              // 0, or the converter's failure code (never 0 for a failure)
  std::string message;       // the converter's console lines when it failed
  std::string xmlPath, xmlName;
  std::string reportPath, reportName;
};

// from/to: window bounds as "yyyy.MM.dd HH:mm:ss", absent for the history's own bound.
// folder: an existing folder, ending with "/", that receives the two files.
ExportedWindow ExportWindow(Env& env, const std::string& sourcePath, const std::string& dbPath,
                            const std::string& extension, const std::optional<std::string>& from,
                            const std::optional<std::string>& to, const std::string& folder);

}  // namespace histconv::view
