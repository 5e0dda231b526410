// The stages of a conversion that the pipeline drives. The pipeline owns the order, the
// console lines and the exit codes; each stage does one piece of work. The unpacking and
// the building of an archive run are the stages' own ImportWork, which the archive import
// (archive/archive_import.h) drives for the pipeline.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "archive/import_work.h"
#include "export/export_pass.h"

namespace histconv {

// What an export leaves for the report.
struct ExportResult {
  int32_t errorCode = 0;          // 0 when the export XML was written, else -7 or -8
  std::vector<int32_t> snapshot;  // the settings snapshot (well, -, cluster, field, ...)
};

// What the last export of a run wrote, as far as it got.
struct ExportFacts {
  std::string xmlPath;                  // the export XML
  std::optional<ExportedRows> rows;     // absent unless the pass completed
  std::vector<int32_t> snapshot;        // the settings snapshot read
};

class Stages : public ImportWork {
 public:
  // The whole export: writes the export XML and reads the settings snapshot. A failure that
  // the export names comes back as errorCode, its line already printed; other failures are
  // thrown. readOnly: the database is never written (the version fix is applied to this
  // export only), for a database kept as it was built.
  virtual ExportResult Export(const std::string& srcFile, const std::string& dbPath,
                              const std::optional<std::string>& beginTime,
                              const std::optional<std::string>& endTime,
                              const std::optional<std::string>& xmlPath,
                              const std::string& extension, int32_t cast, bool readOnly) = 0;

  // The default path of the summary report for a source path. Called only after a
  // successful Export.
  virtual std::string MakeReportPath(const std::string& sourcePath,
                                     const std::vector<int32_t>& snapshot) = 0;

  // Writes the summary report. Called only after a successful Export, with the database
  // that the export read.
  virtual void Report(const std::string& dbPath, const std::vector<int32_t>& snapshot,
                      const std::string& reportPath) = 0;

  // The last export that returned (with or without its errorCode); absent before one.
  virtual std::optional<ExportFacts> LastExport() { return std::nullopt; }
};

}  // namespace histconv
