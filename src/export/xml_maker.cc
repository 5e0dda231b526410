#include "export/xml_maker.h"

#include <algorithm>
#include <cctype>
#include <utility>

#include "export/context_reader.h"
#include "export/export_file_name.h"
#include "export/export_pass.h"
#include "export/export_statement.h"
#include "export/report.h"
#include "export/settings_snapshot.h"
#include "export/version_fix.h"
#include "text/date_text.h"
#include "text/path_text.h"

namespace histconv {

namespace {

constexpr const char* kFailurePrefix = "\nОперация не выполнена: ";

bool IsArchiveExtension(const std::string& ext) {
  std::string lower = ext;
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower == ".htr";
}

}  // namespace

XmlMaker::XmlMaker(Env& env, std::string srcFile, std::string dbPath,
                   std::optional<std::string> beginTime, std::optional<std::string> endTime,
                   std::optional<std::string> xmlPath, std::string ext, int32_t cast,
                   RowReading reading, bool readOnly)
    : G_beginTime(std::move(beginTime)),
      G_endTime(std::move(endTime)),
      G_dbPath(std::move(dbPath)),
      G_userXmlPath(std::move(xmlPath)),
      G_extension(std::move(ext)),
      G_sourceFile(std::move(srcFile)),
      G_Cast(cast),
      env_(env),
      reading_(reading),
      opener_(env, readOnly) {}

int32_t XmlMaker::Run() {
  GetSettings();
  if (G_errorCode != 0) return G_errorCode;
  if (SetListOfElements() != 0) return G_errorCode;
  SaveSchema();
  return G_errorCode;
}

void XmlMaker::PrintFailure(const std::string& reason) {
  env_.WriteLine(kFailurePrefix + reason);
}

void XmlMaker::ExplainFailure(const std::string& cause) {
  env_.WriteErrorLine("Причина: " + G_dbPath + ": " + cause);
}

// ---------------------------------------------------------------- export context

int32_t XmlMaker::GetSettings() {
  G_aryWithSettings.clear();
  G_aryWithSettingsNames.clear();
  try {
    sql::Connection db = opener_.Open(G_dbPath);
    ContextReader reader(db);
    ReadSettingsSnapshot(reader, G_aryWithSettings, G_aryWithSettingsNames);
  } catch (const std::exception& e) {
    ExplainFailure(e.what());
    const bool archive = IsArchiveExtension(G_extension);
    PrintFailure(archive ? "несовместимая версия htr-файла " : "несовместимая версия his-файла ");
    G_errorCode = archive ? -8 : -7;
    return G_errorCode;
  }
  G_errorCode = 0;
  return 0;
}

int32_t XmlMaker::SetListOfElements() {
  G_ListOfElements.clear();
  try {
    sql::Connection db = opener_.Open(G_dbPath);
    ContextReader reader(db);
    G_ListOfElements = ReadElementList(reader);
  } catch (const std::exception& e) {
    PrintFailure("несовместимая версия his-файла ");
    ExplainFailure(e.what());
    env_.WaitKey();
    G_errorCode = -7;
    return -7;
  }
  G_errorCode = 0;
  return 0;
}

// ---------------------------------------------------------------- export XML

std::string XmlMaker::makeCondition() const { return WindowCondition(G_beginTime, G_endTime); }

int64_t XmlMaker::GetKSUVersion() {
  sql::Connection db = opener_.Open(G_dbPath);
  return ContextReader(db).ControllerVersion(feed_).value_or(0);
}

void XmlMaker::UpdateQZVTable() { RepointPumpItem(env_, opener_, G_dbPath); }

std::string XmlMaker::GetParams() {
  std::optional<int64_t> pump;
  if (NeedsVersionFix(GetKSUVersion())) pump = RepointPumpItem(env_, opener_, G_dbPath);
  sql::Connection db = opener_.Open(G_dbPath);
  const std::vector<ContextItem> items = ContextReader(db).ParameterItems();
  std::string columns = ParameterColumns(items, pump);
  paramIds_ = ParameterIds(items, pump);
  return columns;
}

void XmlMaker::SaveSchema() {
  exported_.reset();
  G_xmlPath.clear();
  G_sqlMain = ExportStatement(GetParams(), G_beginTime, G_endTime);
  const ExportJob job{G_dbPath,   G_sourceFile, G_userXmlPath,     G_sqlMain,
                      G_beginTime, G_endTime,   G_ListOfElements, G_aryWithSettings,
                      feed_,       paramIds_};
  exported_ = WriteExportXml(env_, opener_, reading_, job, G_xmlPath);
}

// ---------------------------------------------------------------- file names

std::string XmlMaker::FileNameMaster(const std::optional<std::string>& out) {
  if (TakesDefaultName(out)) {
    return DefaultExportName(GetLastDate(G_dbPath, G_sqlMain), G_aryWithSettings);
  }
  return FileNamePart(*out);
}

std::string XmlMaker::GetLastDate(const std::string& dbPath) {
  sql::Connection db = opener_.Open(dbPath);
  return ContextReader(db).LastRecordTime(dbPath == G_dbPath ? feed_ : nullptr);
}

std::string XmlMaker::GetLastDate(const std::string& dbPath, const std::string& statement) {
  sql::Connection db = opener_.Open(dbPath);
  if (feed_ != nullptr && dbPath == G_dbPath) {
    return LatestTime(db, statement, G_beginTime, G_endTime, *feed_);
  }
  return LatestTime(db, statement, G_beginTime, G_endTime);
}

std::string XmlMaker::MakeReportPath(const std::string& inputFilePath) {
  return DefaultReportPath(inputFilePath, G_aryWithSettings);
}

std::string XmlMaker::PathWorker(const std::string& srcFile, const std::string& dbPath,
                                 int32_t /*i*/) {
  return JoinPath(FolderPart(srcFile), DefaultExportName(GetLastDate(dbPath), G_aryWithSettings));
}

std::string XmlMaker::PathWorker(const std::string& out, const std::string& dbPath,
                                 const std::string& sql) {
  return JoinPath(FolderPart(out), DefaultExportName(GetLastDate(dbPath, sql), G_aryWithSettings));
}

std::string XmlMaker::PathWorker(const std::string& dbPath) {
  return JoinPath(FolderPart(dbPath), DefaultExportName(GetLastDate(dbPath), G_aryWithSettings));
}

std::string XmlMaker::GetNeedDateFormat(const std::string& dt) { return FileDateText(dt); }

// ---------------------------------------------------------------- summary report

std::string XmlMaker::ReportLastDate(const std::string& dbpath) {
  if (!G_endTime) return GetLastDate(dbpath);
  // The export pass already found the greatest exported DTime of this database.
  return exported_ && dbpath == G_dbPath ? exported_->lastTime : GetLastDate(dbpath, G_sqlMain);
}

void XmlMaker::MakeReport(const std::string& dbpath, const std::vector<int32_t>& setAry,
                          const std::string& pathForReport) {
  WriteSummaryReport(env_, setAry, pathForReport, {G_sourceFile, dbpath, G_xmlPath},
                     [&] { return ReportLastDate(dbpath); });
}

}  // namespace histconv
