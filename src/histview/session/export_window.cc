#include "histview/session/export_window.h"

#include "export/xml_maker.h"
#include "histview/session/console_env.h"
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
  // A failure is told as the converter tells it: its code and its console lines, with the
  // reason of a failure it passed on; never as files without names.
  auto failed = [&](int code, const std::string& reason) {
    ExportedWindow f;
    f.code = code != 0 ? code : -1;
    f.message = capture.text;
    if (!reason.empty()) f.message += reason;
    while (!f.message.empty() && f.message.back() == '\n') f.message.pop_back();
    return f;
  };
  try {
    if (maker.Run() != 0) return failed(maker.G_errorCode, "");
    out.xmlPath = maker.G_xmlPath;
    out.xmlName = FileNamePart(out.xmlPath);
    out.reportName = FileNamePart(maker.MakeReportPath(sourcePath));
    out.reportPath = folder + out.reportName;
    maker.MakeReport(dbPath, maker.G_aryWithSettings, out.reportPath);
  } catch (const std::exception& e) {
    return failed(maker.G_errorCode, e.what());
  }
  if (out.xmlName.empty() || out.reportName.empty() || !env.FileExists(out.xmlPath) ||
      !env.FileExists(out.reportPath)) {
    return failed(maker.G_errorCode, "файлы экспорта не созданы");
  }
  return out;
}

}  // namespace histconv::view
