#include "export/export_document.h"

namespace histconv {

std::string EmptyExportDocument() {
  std::string doc(kExportDeclaration);
  doc += "\r\n<data />";
  return doc;
}

ExportDocument::ExportDocument(BufferedFile& file) : file_(file) {
  file_.buffer() += kExportDeclaration;
}

void ExportDocument::Finish() {
  file_.buffer() += objects_ == 0 ? "\r\n<data />" : "\r\n</data>";
  file_.Close();
}

}  // namespace histconv
