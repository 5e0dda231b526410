// The summary report and the export paths of XmlMaker.
#include "common/error.h"
#include "export/buffered_file.h"
#include "export/export_paths.h"
#include "export/export_temp.h"
#include "export/xml_maker.h"
#include "text/date_text.h"
#include "text/number_text.h"
#include "text/path_text.h"

namespace histconv {

std::string XmlMaker::GetNeedDateFormat(const std::string& dt) { return FileDateText(dt); }

void XmlMaker::MakeReport(const std::string& dbpath, const std::vector<int32_t>& setAry,
                          const std::string& pathForReport) {
  if (setAry.size() < 4) throw Error("the settings snapshot has fewer than four entries");
  // The report never replaces the source, the history database or the export just written.
  for (const std::string& kept : {G_sourceFile, dbpath, G_xmlPath}) {
    if (env_.IsSameFile(pathForReport, kept)) throw Error("the report would replace " + kept);
  }
  const std::string well = IntText(setAry[0]);
  const std::string cluster = IntText(setAry[2]);
  const std::string field = IntText(setAry[3]);
  std::string lastDate;
  if (G_endTime) {
    // The export pass already found the greatest exported DTime of this database.
    lastDate = exportedLastDate_ && dbpath == G_dbPath ? *exportedLastDate_
                                                       : GetLastDate(dbpath, G_sqlMain);
  } else {
    lastDate = GetLastDate(dbpath);
  }
  const std::string report = "- дата последнего замера: \t" + GetNeedDateFormat(lastDate) +
                             "\r\n- номер скважины: \t\t" + well +
                             "\r\n- номер куста: \t\t\t" + cluster +
                             "\r\n- номер месторождения(цеха): \t" + field;
  // Written aside and renamed into place: the report is whole, or the earlier file stays.
  const std::string target = env_.LinkTarget(pathForReport);
  const std::string folder = FolderPart(target);
  RemoveAbandonedExportTemps(env_, folder);
  const std::string temp = NewExportTempPath(env_, folder, "txt");
  bool created = false;
  try {
    BufferedFile file(env_, temp, BufferedFile::Create::kExclusive);
    created = true;
    file.buffer() = report;
    file.Close();
    MoveFileOver(env_, temp, target);
  } catch (...) {
    if (created) env_.RemoveFile(temp);
    throw;
  }
}

std::string XmlMaker::MakeReportPath(const std::string& inputFilePath) {
  return JoinPath(FolderPart(inputFilePath), IntText(SnapshotEntry(0)) + ".txt");
}

std::string XmlMaker::PathWorker(const std::string& srcFile, const std::string& dbPath,
                                 int32_t /*i*/) {
  return JoinPath(FolderPart(srcFile), DefaultFileName(GetLastDate(dbPath)));
}

std::string XmlMaker::PathWorker(const std::string& out, const std::string& dbPath,
                                 const std::string& sql) {
  return JoinPath(FolderPart(out), DefaultFileName(GetLastDate(dbPath, sql)));
}

std::string XmlMaker::PathWorker(const std::string& dbPath) {
  return JoinPath(FolderPart(dbPath), DefaultFileName(GetLastDate(dbPath)));
}

}  // namespace histconv
