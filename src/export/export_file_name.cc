#include "export/export_file_name.h"

#include "export/settings_snapshot.h"
#include "text/date_text.h"
#include "text/number_text.h"
#include "text/path_text.h"

namespace histconv {

bool TakesDefaultName(const std::optional<std::string>& userXmlPath) {
  return !userXmlPath || FileNamePart(*userXmlPath).empty();
}

std::string DefaultExportName(const std::string& lastDate, const std::vector<int32_t>& snapshot) {
  std::string entries = IntText(SnapshotEntry(snapshot, 3)) + "-" +
                        IntText(SnapshotEntry(snapshot, 2)) + "-" +
                        IntText(SnapshotEntry(snapshot, 0));
  // The date comes from the database: a separator in it must not lead the file elsewhere.
  std::string date = FileDateText(lastDate);
  for (char& c : date) {
    if (IsSeparator(c)) c = '_';
  }
  return date + "_ЗАРЕЛ_" + entries + ".xml";
}

std::string OutputFolder(const std::optional<std::string>& userXmlPath,
                         const std::string& sourceFile) {
  if (userXmlPath) {
    return FileNamePart(*userXmlPath).empty() ? *userXmlPath : FolderPart(*userXmlPath);
  }
  return FolderPart(sourceFile);
}

std::string DefaultReportPath(const std::string& inputFilePath,
                              const std::vector<int32_t>& snapshot) {
  return JoinPath(FolderPart(inputFilePath), IntText(SnapshotEntry(snapshot, 0)) + ".txt");
}

}  // namespace histconv
