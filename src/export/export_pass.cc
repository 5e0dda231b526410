#include "export/export_pass.h"

#include <cerrno>

#include "common/error.h"
#include "common/progress_meter.h"
#include "export/export_document.h"
#include "export/export_file_name.h"
#include "export/export_statement.h"
#include "export/export_temp.h"
#include "export/object_layout.h"
#include "platform/system_error_text.h"
#include "text/path_text.h"

namespace histconv {

namespace {

// The rows of params as its first and last row ids tell them, without a scan: the whole
// amount of an export that no window limits, for the progress line. 0 when not known.
uint64_t ParamsRowSpan(sql::Connection& db) {
  try {
    sql::Statement span = db.Prepare(
        "SELECT (SELECT max(rowid) FROM params) - (SELECT min(rowid) FROM params) + 1");
    if (span.Step() && span.ColumnType(0) == SQLITE_INTEGER && span.ColumnInt64(0) > 0) {
      return static_cast<uint64_t>(span.ColumnInt64(0));
    }
  } catch (const std::exception&) {
    // Shown without a percentage.
  }
  return 0;
}

// Exported rows are counted into the meter once every this many.
constexpr uint64_t kRowsPerCount = 256;

}  // namespace

ExportedRows WriteExportXml(Env& env, HistoryOpener& opener, RowReading reading,
                            const ExportJob& job, std::string& xmlPath) {
  // The greatest DTime of the window's rows, asked of SQLite (or counted over the feed).
  auto latestTime = [&] {
    sql::Connection db = opener.Open(job.dbPath);
    if (job.feed != nullptr) return LatestTime(db, job.statement, job.begin, job.end, *job.feed);
    return LatestTime(db, job.statement, job.begin, job.end);
  };

  // Everything that can fail before the output file is created is checked first.
  const bool defaultName = TakesDefaultName(job.userXmlPath);
  // The complete document replaces the file that the output path names: through a link,
  // the link's target, so the temporary file goes into the target's folder.
  const std::string folder = defaultName ? OutputFolder(job.userXmlPath, job.sourceFile)
                                         : FolderPart(env.LinkTarget(*job.userXmlPath));
  if (defaultName) {
    if (job.snapshot.size() < 4) {
      throw Error("в снимке уставок меньше четырех значений: имя файла экспорта не составить");
    }
  } else {
    xmlPath = *job.userXmlPath;
    if (env.IsSameFile(xmlPath, job.dbPath) || env.IsSameFile(xmlPath, job.sourceFile)) {
      throw Error("файл экспорта заменил бы свой источник " + xmlPath);
    }
    // Told before the export, which could not replace a folder at its end.
    if (env.DirExists(xmlPath)) {
      throw Error("не удается создать " + xmlPath + ": " + ErrnoText(EISDIR));
    }
  }
  // The rows are read from the first to the last.
  sql::Connection db = opener.Open(job.dbPath, sql::Connection::Access::kScan);
  ProgressMeter* meter = nullptr;
  if (ProgressMeter::IsWatched()) {
    meter = &ProgressMeter::Of(ProgressStage::kExport);
    meter->Begin(job.begin || job.end ? 0
                 : job.feed != nullptr ? job.feed->RowSpan()
                                       : ParamsRowSpan(db));
  }
  uint64_t exported = 0;
  sql::Statement rows = db.Prepare(job.statement);
  BindWindow(rows, job.begin, job.end);
  const ObjectLayout layout(job.elements, job.snapshot, rows.ColumnCount());

  std::string lastDate;            // the greatest DTime text of the rows
  std::string firstDate;           // and the least
  bool lastDateByQuery = false;    // a DTime cell that is not text: let SQLite order it
  // The document goes aside until it is whole; a failure on the way leaves the output path
  // as it was.
  std::optional<ExportTempFile> output;
  std::optional<ExportDocument> document;
  // Needs none of the rows: runs while the first rows are read.
  auto openOutput = [&] {
    output.emplace(env, folder, "xml");
    document.emplace(output->file());
  };
  auto exportRow = [&](const auto& row) {
    if (document->objects() == 0) layout.Check();
    switch (row.ColumnType(0)) {
      case SQLITE_TEXT: {
        std::string_view dtime = row.ColumnTextView(0);
        if (dtime > lastDate) lastDate.assign(dtime);
        if (firstDate.empty() || dtime < firstDate) firstDate.assign(dtime);
        break;
      }
      case SQLITE_NULL: break;
      default: lastDateByQuery = true;
    }
    layout.AppendAttributes(document->OpenObject(), row);
    document->CloseObject();
    if (meter != nullptr && ++exported % kRowsPerCount == 0) meter->Set(exported);
  };
  if (job.feed != nullptr) {
    openOutput();
    job.feed->ForEachRow(job.ids, [&](const FeedRow& row) {
      if (InExportWindow(row.time, job.begin, job.end)) exportRow(FeedStatementRow(row));
    });
  } else {
    ForEachRow(rows, reading, openOutput, exportRow);
  }
  document->Finish();
  if (lastDateByQuery) lastDate = latestTime();
  if (defaultName) xmlPath = JoinPath(folder, DefaultExportName(lastDate, job.snapshot));
  output->Place(xmlPath);
  return ExportedRows{static_cast<uint64_t>(document->objects()), firstDate, lastDate};
}

}  // namespace histconv
