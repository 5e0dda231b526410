// History databases for the decoder tests: the twenty fixed tables with the dictionaries
// that the decoders read, and the dictionary export XML that imports the same dictionaries.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace histconv::testing {

// The dictionaries the decoders read. Degrees and Val are SQL literals ("2", "'abc'", "NULL").
struct Dictionaries {
  std::vector<std::pair<int64_t, std::string>> params;     // ID, Degree
  std::vector<std::pair<int64_t, std::string>> settings;   // ID, Degree
  int service_rows = 6;                                    // rows of params_service
  std::optional<std::string> consider;                     // Val; none: no such row
};

// A new history database with the twenty fixed tables and these dictionaries.
void MakeHistoryDatabase(const std::string& path, const Dictionaries& dictionaries);
// A dictionary export XML that imports these dictionaries.
std::string DictionaryXml(const Dictionaries& dictionaries);

}  // namespace histconv::testing
