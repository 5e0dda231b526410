// The export XML as a stream: the declaration, the root element "data" and one empty
// "object" element per row, in windows-1251 with CR LF line ends and no line end after
// the last line. The caller appends the attributes of an object to buffer().
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "export/buffered_file.h"

namespace histconv {

inline constexpr std::string_view kExportDeclaration =
    "<?xml version=\"1.0\" encoding=\"windows-1251\"?>";

class ExportDocument {
 public:
  // Writes the declaration.
  explicit ExportDocument(BufferedFile& file);

  // Starts an "object" element; its attributes (" name=\"value\"") follow in buffer().
  std::string& OpenObject() {
    std::string& out = file_.buffer();
    if (objects_++ == 0) out += "\r\n<data>";
    out += "\r\n  <object";
    return out;
  }
  void CloseObject() {
    file_.buffer() += " />";
    file_.MaybeFlush();
  }
  // Closes the root element (the file is the caller's to close).
  void Finish();
  int64_t objects() const { return objects_; }

 private:
  BufferedFile& file_;
  int64_t objects_ = 0;
};

}  // namespace histconv
