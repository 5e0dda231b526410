#include "export/export_file_name.h"

#include "export/settings_snapshot.h"
#include "text/date_text.h"
#include "text/number_text.h"
#include "text/path_style.h"
#include "text/path_text.h"

namespace histconv {

namespace {

// Whether a byte of history text may stand in a file name on Linux and on Windows alike:
// not a control character (NUL would cut the name short), not a separator, and none of
// the characters Windows keeps for itself. Bytes of UTF-8 letters pass.
bool FitsInFileName(char c) {
  const auto byte = static_cast<unsigned char>(c);
  if (byte < 0x20 || byte == 0x7F) return false;
  switch (c) {
    case '<': case '>': case ':': case '"': case '/': case '\\': case '|': case '?': case '*':
      return false;
    default:
      return true;
  }
}

}  // namespace

bool TakesDefaultName(const std::optional<std::string>& userXmlPath) {
  return !userXmlPath || FileNamePart(*userXmlPath).empty();
}

std::string DefaultExportName(const std::string& lastDate, const std::vector<int32_t>& snapshot) {
  std::string entries = IntText(SnapshotEntry(snapshot, 3)) + "-" +
                        IntText(SnapshotEntry(snapshot, 2)) + "-" +
                        IntText(SnapshotEntry(snapshot, 0));
  // The date comes from the database: a separator in it must not lead the file elsewhere,
  // and no character of it may cut or spoil the name on either platform.
  std::string date = FileDateText(lastDate);
  for (char& c : date) {
    if (!FitsInFileName(c)) c = '_';
  }
  std::string name = date + "_ЗАРЕЛ_" + entries + ".xml";
  // Nor may it make a name that the system takes for a device (a date "NUL." on Windows):
  // a leading "_" keeps it a plain file.
  if (IsDeviceName(name)) name.insert(0, 1, '_');
  return name;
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
