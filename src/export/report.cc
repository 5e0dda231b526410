#include "export/report.h"

#include "common/error.h"
#include "export/export_temp.h"
#include "export/settings_snapshot.h"
#include "text/date_text.h"
#include "text/number_text.h"
#include "text/path_text.h"

namespace histconv {

std::string SummaryReportText(const std::string& lastDate, const std::vector<int32_t>& snapshot) {
  const std::string well = IntText(SnapshotEntry(snapshot, 0));
  const std::string cluster = IntText(SnapshotEntry(snapshot, 2));
  const std::string field = IntText(SnapshotEntry(snapshot, 3));
  return "- дата последнего замера: \t" + FileDateText(lastDate) +
         "\r\n- номер скважины: \t\t" + well + "\r\n- номер куста: \t\t\t" + cluster +
         "\r\n- номер месторождения(цеха): \t" + field;
}

void WriteSummaryReport(Env& env, const std::vector<int32_t>& snapshot, const std::string& path,
                        std::initializer_list<std::string> kept,
                        const std::function<std::string()>& lastDate) {
  if (snapshot.size() < 4) throw Error("в снимке уставок меньше четырех значений");
  // The report never replaces the source, the history database or the export just written.
  for (const std::string& file : kept) {
    if (env.IsSameFile(path, file)) throw Error("отчет заменил бы файл " + file);
  }
  const std::string report = SummaryReportText(lastDate(), snapshot);
  // Written aside and renamed into place: the report is whole, or the earlier file stays.
  ExportTempFile file(env, FolderPart(env.LinkTarget(path)), "txt");
  file.file().buffer() = report;
  file.Place(path);
}

}  // namespace histconv
