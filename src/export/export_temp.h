// The temporary files of the export: every file the export writes (the export XML, the
// summary report) is first written under a hidden name beside its target,
// ".histconv-<process id>-<n>.<kind>.tmp", and then renamed into place, so that a target
// is either whole or untouched. A run that is killed half-way leaves its temporary file
// behind; the next export into that folder removes it.
#pragma once

#include <optional>
#include <string>

#include "export/buffered_file.h"
#include "platform/env.h"

namespace histconv {

// A file of the export written aside: made new under a temporary name in a folder (once the
// temporary files of ended runs there are gone), and moved onto its target when it is whole.
// Until then the target is not touched: a file that is never placed, or whose move fails,
// is removed, and the target stays as it was, byte for byte (or absent).
class ExportTempFile {
 public:
  // kind: "xml" or "txt". Throws Error when the file cannot be made.
  ExportTempFile(Env& env, const std::string& folder, const std::string& kind);
  ~ExportTempFile();
  ExportTempFile(const ExportTempFile&) = delete;
  ExportTempFile& operator=(const ExportTempFile&) = delete;

  BufferedFile& file() { return *file_; }
  // Closes the file (reporting a failure of its last writes) and moves it onto the file that
  // the path names, through a link onto the link's target, replacing it. Throws Error.
  void Place(const std::string& path);

 private:
  Env& env_;
  std::string path_;
  std::optional<BufferedFile> file_;
  bool placed_ = false;
};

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
