#include "export/export_document.h"

namespace histconv {

ExportDocument::ExportDocument(BufferedFile& file) : file_(file) {
  file_.buffer() += kExportDeclaration;
}

void ExportDocument::Finish() {
  file_.buffer() += objects_ == 0 ? "\r\n<data />" : "\r\n</data>";
}

}  // namespace histconv
