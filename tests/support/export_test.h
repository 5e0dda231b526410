// The set-up shared by the export tests: a history database to export in a temporary folder
// (HistoryDbTest) and the export of it.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "export/xml_maker.h"
#include "support/history_db_test.h"

namespace histconv::testing {

class ExportTest : public HistoryDbTest<> {
 protected:
  ExportTest() : HistoryDbTest("a.his") {}

  // Runs the whole export of db_ (the source is db_ unless given).
  std::unique_ptr<XmlMaker> Export(std::optional<std::string> out,
                                   std::optional<std::string> begin = std::nullopt,
                                   std::optional<std::string> end = std::nullopt,
                                   std::optional<std::string> src = std::nullopt,
                                   const std::string& ext = ".his") {
    auto maker = std::make_unique<XmlMaker>(env_, src.value_or(db_), db_, begin, end, out, ext, 1);
    maker->Run();
    return maker;
  }

  // The values of one attribute in every object of a document, in order.
  static std::vector<std::string> Values(const std::string& doc, const std::string& name) {
    std::vector<std::string> out;
    std::regex re(" " + name + "=\"([^\"]*)\"");
    for (std::sregex_iterator it(doc.begin(), doc.end(), re), end; it != end; ++it) {
      out.push_back((*it)[1]);
    }
    return out;
  }

  // The names of the regular files of the test folder.
  std::vector<std::string> Files() { return env_.ListFiles(dir_.path()); }
};

// The export XML that holds no object.
inline const std::string kEmptyExport =
    "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n<data />";

}  // namespace histconv::testing
