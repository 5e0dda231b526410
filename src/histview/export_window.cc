#include "histview/export_window.h"

#include "export/xml_maker.h"
#include "histview/console_env.h"
#include "text/path_text.h"

namespace histconv::view {


ExportedWindow ExportWindow(Env& env, const std::string& sourcePath, const std::string& dbPath,
                            const std::string& extension, const std::optional<std::string>& from,
                            const std::optional<std::string>& to, const std::string& folder) {
  CapturingEnv capture(env);
  ExportedWindow out;
  // As the pipeline: cast 0 on the archive road, 1 on the database road.
  const int32_t cast = extension == ".htr" ? 0 : 1;
  XmlMaker maker(capture, sourcePath, dbPath, from, to, folder, extension, cast,
                 DefaultRowReading(), /*readOnly=*/extension == ".his");
  if (maker.Run() != 0) {
    out.code = maker.G_errorCode;
    out.message = capture.text;
    return out;
  }
  out.xmlPath = maker.G_xmlPath;
  out.xmlName = FileNamePart(out.xmlPath);
  out.reportName = FileNamePart(maker.MakeReportPath(sourcePath));
  out.reportPath = folder + out.reportName;
  maker.MakeReport(dbPath, maker.G_aryWithSettings, out.reportPath);
  return out;
}

}  // namespace histconv::view
