// The journal of an output folder, histbatch-journal.jsonl: one line per file whose
// conversion ended, appended and flushed as soon as the file's row is known, never
// rewritten. Each line is one JSON object: the row of summary.json (batch/summary_json.h)
// with three more names that tell whether a later run may skip the file:
//   "path"     the source's absolute path
//   "mtimeNs"  its modification time, nanoseconds since 1970 UTC
//   "options"  the arguments passed to histconv besides its paths (-dt, -enddt, --save_his)
// A line cut short (the batch ended while it was written) is passed over when read, and the
// next line starts on a line of its own. The outputs every line names are those this batch
// made: only they are replaced by a later run without --force.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "batch/row.h"
#include "platform/env.h"

namespace histconv::batch {

inline constexpr const char* kJournalName = "histbatch-journal.jsonl";

struct JournalEntry {
  Row row;
  std::string path;
  std::optional<int64_t> mtimeNs;
  std::vector<std::string> options;
};

class Journal {
 public:
  // Reads the journal of the folder (none yet: empty) and opens it for appending. Throws
  // Error when it cannot be read or opened.
  Journal(Env& env, const std::string& folder);

  // The last entry for each source (by its relative path), as read at the start.
  const std::map<std::string, JournalEntry>& Entries() const { return entries_; }
  // Whether any line names this output (a path below the folder, "/" separators).
  bool MadeByBatch(const std::string& output) const;

  // Appends the entry's line and flushes it. Throws Error with the system's reason when it
  // cannot be written whole. Safe on any thread.
  void Append(const JournalEntry& entry);

 private:
  std::string path_;
  StdioFile file_;
  std::map<std::string, JournalEntry> entries_;
  std::set<std::string> outputs_;
  bool torn_ = false;   // the file ends inside a line
  mutable std::mutex mutex_;
};

}  // namespace histconv::batch
