#include "histview/export_window.h"

#include "export/xml_maker.h"
#include "text/path_text.h"

namespace histconv::view {

namespace {

// The environment of an export inside the viewer: console lines are kept for the page, a
// key wait returns at once, everything else is the real environment's.
class CapturingEnv : public Env {
 public:
  explicit CapturingEnv(Env& real) : real_(real) {}
  std::string text;

  void WriteLine(std::string_view t) override { (text += t) += '\n'; }
  void Write(std::string_view t) override { text += t; }
  void WaitKey() override {}
  bool ConsoleIsTerminal() override { return false; }
  void MessageBox(std::string_view t) override { (text += t) += '\n'; }
  void WriteErrorLine(std::string_view t) override { (text += t) += '\n'; }
  void SleepMs(int ms) override { real_.SleepMs(ms); }
  void Trace(std::string_view t, bool error) override { real_.Trace(t, error); }
  bool FileExists(const std::string& p) override { return real_.FileExists(p); }
  bool DirExists(const std::string& p) override { return real_.DirExists(p); }
  RemoveResult RemoveFile(const std::string& p) override { return real_.RemoveFile(p); }
  void MakeDirs(const std::string& p) override { real_.MakeDirs(p); }
  bool RemoveTree(const std::string& p) override { return real_.RemoveTree(p); }
  std::vector<std::string> ListFiles(const std::string& p) override { return real_.ListFiles(p); }
  std::optional<std::string> TempDir() override { return real_.TempDir(); }
  std::string MakeUniqueDir(const std::string& parent, const std::string& prefix) override {
    return real_.MakeUniqueDir(parent, prefix);
  }
  long ProcessId() override { return real_.ProcessId(); }
  bool ProcessAlive(long pid) override { return real_.ProcessAlive(pid); }
  bool OpenBrowser(const std::string& url) override { return real_.OpenBrowser(url); }
  std::string RandomBytes(std::size_t n) override { return real_.RandomBytes(n); }
  void OnInterrupt(std::function<void()> f) override { real_.OnInterrupt(std::move(f)); }

 private:
  Env& real_;
};

}  // namespace

ExportedWindow ExportWindow(Env& env, const std::string& sourcePath, const std::string& dbPath,
                            const std::string& extension, const std::optional<std::string>& from,
                            const std::optional<std::string>& to, const std::string& folder) {
  CapturingEnv capture(env);
  ExportedWindow out;
  // As the pipeline: cast 0 on the archive road, 1 on the database road.
  const int32_t cast = extension == ".htr" ? 0 : 1;
  XmlMaker maker(capture, sourcePath, dbPath, from, to, folder, extension, cast,
                 /*readOnly=*/extension == ".his");
  if (maker.G_errorCode != 0) {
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
