// XmlMaker: the export of a history database, the face of the export room. Made with the
// export's parameters, it exports on Run(): it reads the settings snapshot and the element
// list and writes the export XML; afterwards the caller reads G_errorCode and asks the same
// object for the summary report. Each operation hands its work to a unit of its own:
//
//   settings snapshot          export/settings_snapshot.h
//   element list, statement    export/export_statement.h
//   version fix                export/version_fix.h
//   file names                 export/export_file_name.h
//   writing the export XML     export/export_pass.h
//   summary report             export/report.h
//
// all reading the database through the one reader of its context (export/context_reader.h)
// over the connections of export/history_opener.h.
//
// The window bounds are never written into statement text: G_sqlMain holds one "?" per
// bound present (begin first), and every statement that runs it binds the bounds.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "export/export_pass.h"
#include "export/history_opener.h"
#include "export/params_feed.h"
#include "export/row_stream.h"
#include "platform/env.h"

namespace histconv {

class XmlMaker {
 public:
  // srcFile: the source the user named (.htr or .his); dbPath: the history database to
  // export; beginTime/endTime: the window bounds as "yyyy.MM.dd HH:mm:ss"; xmlPath: the
  // output path the user gave; ext: ".his" or ".htr" (chooses a failure's wording);
  // cast: kept, not read; reading: whether the rows are read on a second thread while the
  // XML is written (the output is the same either way). Reads and writes nothing.
  //
  // With readOnly the database is opened read-only and never written: the version fix is
  // applied to this export's parameter column list only, not stored in the ormelia table
  // (the export's bytes are the same).
  XmlMaker(Env& env, std::string srcFile, std::string dbPath,
           std::optional<std::string> beginTime, std::optional<std::string> endTime,
           std::optional<std::string> xmlPath, std::string ext, int32_t cast,
           RowReading reading = DefaultRowReading(), bool readOnly = false);

  // Runs the export: GetSettings, SetListOfElements and SaveSchema, each only after the
  // one before succeeded. Gives G_errorCode. Failures of the snapshot and the name list
  // print their line and set G_errorCode; a failure while the XML is written is thrown
  // (Error, sql::SqlError).
  int32_t Run();

  // The params rows of the database at dbPath are to be read from the feed (its params
  // table is without rows); the feed outlives this object.
  void UseFeed(ParamsFeed* feed) { feed_ = feed; }

  // ---- results ----
  int32_t G_errorCode = 0;                         // 0, -7 or -8
  std::vector<int32_t> G_aryWithSettings;          // the settings snapshot
  std::vector<std::string> G_aryWithSettingsNames; // names of the snapshot entries
  std::vector<std::string> G_ListOfElements;       // "date" and every ormelia Name
  std::optional<std::string> G_beginTime;
  std::optional<std::string> G_endTime;
  std::string G_dbPath;
  std::string G_xmlPath;                           // the export XML written
  std::optional<std::string> G_userXmlPath;
  std::string G_extension;
  std::string G_sqlMain;                           // the export statement, with placeholders
  std::string G_sourceFile;
  int32_t G_Cast = 0;

  // What the last complete export pass exported; absent before one.
  const std::optional<ExportedRows>& Exported() const { return exported_; }

  // ---- export context ----
  // Reads the snapshot: 0, or -7 (".his") / -8 (".htr") after printing the failure line.
  int32_t GetSettings();
  // Reads the attribute-name list: 0, or -7 after the failure line and a key wait.
  int32_t SetListOfElements();

  // ---- export XML ----
  // Writes the export XML; sets G_sqlMain and G_xmlPath. Throws on failure, leaving the
  // output path as it was (an earlier file there stays byte for byte).
  void SaveSchema();
  // The parameter column list ("p1,p5,..."), after the version check and version fix.
  std::string GetParams();
  // The controller software version of the last params row; 0 without params rows,
  // without a "Version" entry or with an empty version cell.
  int64_t GetKSUVersion();
  // Re-points the ormelia item "iPump" to the "p_I" parameter in the stored ormelia table;
  // a failure to store it is named on the error output (GetParams re-points the item for
  // the export all the same).
  void UpdateQZVTable();
  // The window condition with placeholders, empty without bounds.
  std::string makeCondition() const;
  // The file name of the export: the file-name part of out, or the default name.
  std::string FileNameMaster(const std::optional<std::string>& out);
  // DTime of the params row with the highest ID; empty when none.
  std::string GetLastDate(const std::string& dbPath);
  // The greatest DTime among the rows of a query (its placeholders get this export's
  // bounds in order); empty when none.
  std::string GetLastDate(const std::string& dbPath, const std::string& statement);

  // ---- summary report ----
  // Writes the four-line report (UTF-8, CR LF) to pathForReport. Throws on failure.
  void MakeReport(const std::string& dbpath, const std::vector<int32_t>& setAry,
                  const std::string& pathForReport);
  // Folder of the source path, "/", the well number, ".txt".
  std::string MakeReportPath(const std::string& inputFilePath);
  // Full export paths by the default naming rule (i is not read).
  std::string PathWorker(const std::string& srcFile, const std::string& dbPath, int32_t i);
  std::string PathWorker(const std::string& out, const std::string& dbPath,
                         const std::string& sql);
  std::string PathWorker(const std::string& dbPath);
  // Every blank replaced by "_" and every ":" by "-".
  static std::string GetNeedDateFormat(const std::string& dt);

 private:
  void PrintFailure(const std::string& reason);
  // The cause of a snapshot or name-list failure, on the error output.
  void ExplainFailure(const std::string& cause);
  // The date of the report's last measurement in a database: with an end bound the
  // greatest exported DTime, otherwise the last record's.
  std::string ReportLastDate(const std::string& dbpath);

  Env& env_;
  RowReading reading_;
  HistoryOpener opener_;
  ParamsFeed* feed_ = nullptr;
  std::vector<int64_t> paramIds_;   // the dictionary ids of the statement's columns
  // What a complete export pass exported (its greatest DTime among it).
  std::optional<ExportedRows> exported_;
};

}  // namespace histconv
