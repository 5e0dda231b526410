// The names of the export's files. The export XML is named by the user (a file path, used
// as it is) or by the default rule, "<last date>_ЗАРЕЛ_<field>-<cluster>-<well>.xml" in the
// user's folder or the source's folder; the report by default is "<well>.txt" beside the
// source. Field, cluster and well are snapshot entries 3, 2 and 0.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace histconv {

// Whether the export takes the default name: no output path, or a folder (a path whose
// file-name part is empty).
bool TakesDefaultName(const std::optional<std::string>& userXmlPath);

// The default export file name for a last date ("yyyy.MM.dd HH:mm:ss" or empty): blanks
// become "_" and colons "-"; any other character that a file name cannot hold on Linux or
// Windows (control characters, NUL among them, and < > " / \ | ? *) becomes "_"; a name that
// the system would take for a device (on Windows one that begins "NUL.", "CON.", "COM1.", ...)
// gets a leading "_". Throws Error when the snapshot lacks entry 0, 2 or 3.
std::string DefaultExportName(const std::string& lastDate, const std::vector<int32_t>& snapshot);

// The folder that receives a default-named export: the user's folder, or the source's.
std::string OutputFolder(const std::optional<std::string>& userXmlPath,
                         const std::string& sourceFile);

// The default report path: the folder of a path, the well number, ".txt".
std::string DefaultReportPath(const std::string& inputFilePath,
                              const std::vector<int32_t>& snapshot);

}  // namespace histconv
