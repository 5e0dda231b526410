// One pass of the export: the rows of the export statement, streamed into the export XML.
// The document is streamed into a temporary file beside the output path and replaces the
// file there only once it is complete (export/export_temp.h): until then, and after any
// failure, the output path is as it was. With the default name the path is known only after
// the last row (the name holds the last date).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "export/history_opener.h"
#include "export/params_feed.h"
#include "export/row_stream.h"
#include "platform/env.h"

namespace histconv {

// What a pass exports, and where to.
struct ExportJob {
  const std::string& dbPath;
  const std::string& sourceFile;                  // the source the user named
  const std::optional<std::string>& userXmlPath;  // the output path the user gave
  const std::string& statement;                   // the export statement, with placeholders
  const std::optional<std::string>& begin;        // the window bounds bound to it
  const std::optional<std::string>& end;
  const std::vector<std::string>& elements;       // the element list
  const std::vector<int32_t>& snapshot;           // the settings snapshot
  // When set, the params rows are the feed's, the statement's columns those of these ids.
  ParamsFeed* feed = nullptr;
  std::vector<int64_t> ids = {};
};

// What a complete pass exported.
struct ExportedRows {
  uint64_t count = 0;       // object elements written
  std::string firstTime;    // the least and the greatest DTime text of the exported rows
  std::string lastTime;     // (empty when none)
};

// Writes the export XML and tells what it exported. xmlPath receives the output path as
// soon as it is known. Throws on failure (a default name without four snapshot entries, an
// output that would replace its own source or is a folder, a row that cannot be written, a
// file that cannot be written or put in place): the output path, and a file under the
// default name, are then as they were.
ExportedRows WriteExportXml(Env& env, HistoryOpener& opener, RowReading reading,
                            const ExportJob& job, std::string& xmlPath);

}  // namespace histconv
