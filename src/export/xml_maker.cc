#include "export/xml_maker.h"

#include <algorithm>
#include <cctype>
#include <limits>
#include <optional>
#include <utility>

#include "common/error.h"
#include "db/cell_values.h"
#include "export/buffered_file.h"
#include "export/export_document.h"
#include "export/export_paths.h"
#include "export/export_temp.h"
#include "export/object_layout.h"
#include "text/date_text.h"
#include "text/number_text.h"
#include "text/path_text.h"

namespace histconv {

namespace {

constexpr const char* kFailurePrefix = "\nОперация не выполнена: ";
constexpr int64_t kVersionFixFirst = 150212202;
constexpr int64_t kVersionFixLast = 150318162;

// The dictionary column of an id: "p" and the id in decimal (quoted when negative, so
// that the name stays one identifier).
std::string DictionaryColumn(int64_t id) {
  std::string name = "p";
  name += IntText(id);
  return id < 0 ? sql::QuoteIdentifier(name) : name;
}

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
      readOnly_(readOnly) {
  GetSettings();
  if (G_errorCode != 0) return;
  if (SetListOfElements() != 0) return;
  SaveSchema();
}

void XmlMaker::PrintFailure(const std::string& reason) {
  env_.WriteLine(kFailurePrefix + reason);
}

void XmlMaker::ExplainFailure(const std::string& cause) {
  env_.WriteErrorLine("Причина: " + G_dbPath + ": " + cause);
}

// A database that cannot be written (a read-only medium, a folder where the journal of a
// WAL-mode database cannot be made) may still be read: it is opened as immutable then, as a
// file that nothing changes while it is read. Not when a write-ahead log lies beside it,
// whose content an immutable reading would pass over.
sql::Connection XmlMaker::OpenDatabase(const std::string& path, sql::Connection::Access access) {
  if (readOnly_) return sql::Connection(path, sql::Connection::Mode::kReadOnly, access);
  if (immutable_.count(path) == 0) {
    sql::Connection db(path, sql::Connection::Mode::kReadWrite, access);
    // Opening reads nothing: the first statement shows whether the file can be read.
    const int rc =
        sqlite3_exec(db.handle(), "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
    const int primary = rc & 0xff;
    if (rc == SQLITE_OK || (primary != SQLITE_CANTOPEN && primary != SQLITE_READONLY &&
                            primary != SQLITE_IOERR && primary != SQLITE_PERM)) {
      return db;
    }
    const std::string reason = sqlite3_errmsg(db.handle());
    const std::string wal = path + "-wal";
    if (env_.FileExists(wal)) {
      throw sql::SqlError("cannot read " + path + ": " + reason +
                          " (its write-ahead log cannot be read without writing)");
    }
    try {
      sql::Connection immutable(path, sql::Connection::Mode::kImmutable, access);
      if (sqlite3_exec(immutable.handle(), "SELECT count(*) FROM sqlite_master", nullptr,
                       nullptr, nullptr) != SQLITE_OK) {
        throw sql::SqlError(sqlite3_errmsg(immutable.handle()));
      }
      immutable_.insert(path);
      return immutable;
    } catch (const sql::SqlError&) {
      throw sql::SqlError("cannot read " + path + ": " + reason);
    }
  }
  return sql::Connection(path, sql::Connection::Mode::kImmutable, access);
}

// ---------------------------------------------------------------- export context

int32_t XmlMaker::GetSettings() {
  G_aryWithSettings.clear();
  G_aryWithSettingsNames.clear();
  try {
    sql::Connection db = OpenDatabase(G_dbPath);
    std::string columns;
    {
      sql::Statement items = db.Prepare("SELECT id_dictionary, Name FROM ormelia WHERE dic = 0;");
      while (items.Step()) {
        std::optional<int64_t> id = CellExactInteger(items, 0);
        if (!id) throw Error("ormelia: the id_dictionary of a settings item is not an integer");
        if (!columns.empty()) columns += ", ";
        columns += DictionaryColumn(*id);
        G_aryWithSettingsNames.push_back(items.CellText(1));
      }
    }
    if (columns.empty()) throw Error("ormelia lists no settings items");
    sql::Statement last = db.Prepare("SELECT " + columns +
                                     " FROM settings WHERE id = (SELECT MAX(id) FROM settings);");
    if (last.Step()) {
      for (int i = 0; i < last.ColumnCount(); ++i) {
        std::optional<int64_t> v = CellRoundedInteger(
            last, i, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max());
        if (!v) throw Error("settings: a snapshot value is not a 32-bit integer");
        G_aryWithSettings.push_back(static_cast<int32_t>(*v));
      }
    }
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
    sql::Connection db = OpenDatabase(G_dbPath);
    sql::Statement names = db.Prepare("SELECT Name FROM ormelia;");
    std::vector<std::string> list{"date"};
    while (names.Step()) list.push_back(names.CellText(0));
    G_ListOfElements = std::move(list);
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

std::string XmlMaker::makeCondition() const {
  if (G_beginTime && G_endTime) return " WHERE DTime >= ? AND DTime <= ?";
  if (G_beginTime) return " WHERE DTime >= ?";
  if (G_endTime) return " WHERE DTime <= ?";
  return "";
}

void XmlMaker::BindWindow(sql::Statement& statement) const {
  std::vector<const std::string*> bounds;
  if (G_beginTime) bounds.push_back(&*G_beginTime);
  if (G_endTime) bounds.push_back(&*G_endTime);
  const int count = std::min<int>(statement.ParameterCount(), static_cast<int>(bounds.size()));
  for (int i = 0; i < count; ++i) statement.BindText(i + 1, *bounds[i]);
}

int64_t XmlMaker::GetKSUVersion() {
  sql::Connection db = OpenDatabase(G_dbPath);
  std::optional<int64_t> id;
  {
    sql::Statement entry = db.Prepare("SELECT id FROM params_dictionary WHERE Name = 'Version';");
    if (!entry.Step()) return 0;   // no "Version" entry: taken as version 0
    id = CellExactInteger(entry, 0);
    if (!id) throw Error("params_dictionary: the id of the \"Version\" entry is not an integer");
  }
  sql::Statement last = db.Prepare("SELECT " + DictionaryColumn(*id) +
                                   " FROM params WHERE id = (SELECT MAX(id) FROM params);");
  if (!last.Step()) return 0;
  if (last.IsNull(0) || (last.ColumnType(0) == SQLITE_TEXT && last.ColumnTextView(0).empty())) {
    return 0;   // an empty version cell: taken as version 0
  }
  std::optional<int64_t> version = CellRoundedInteger(
      last, 0, std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max());
  if (!version) throw Error("params: the recorded version is not a number");
  return *version;
}

void XmlMaker::UpdateQZVTable() { RepointPumpItem(); }

std::optional<int64_t> XmlMaker::RepointPumpItem() {
  std::optional<int64_t> id;
  try {
    sql::Connection db = OpenDatabase(G_dbPath);
    sql::Statement entry = db.Prepare("SELECT id FROM params_dictionary WHERE Name = 'p_I';");
    if (!entry.Step()) return std::nullopt;
    id = CellExactInteger(entry, 0);
  } catch (const std::exception&) {
    return std::nullopt;   // no "p_I" to re-point to: the export goes on as it is
  }
  if (!id || readOnly_) return id;   // read-only: this export re-points, the file stays
  try {
    if (immutable_.count(G_dbPath) != 0) throw Error("the database cannot be written");
    sql::Connection db(G_dbPath, sql::Connection::Mode::kReadWrite);
    sql::Statement update = db.Prepare("UPDATE ormelia SET id_dictionary = ? WHERE Name = 'iPump';");
    update.BindInt64(1, *id);
    update.Run();
  } catch (const std::exception& e) {
    // This export re-points the item all the same; the stored list stays as it was.
    env_.WriteErrorLine("Исправление списка ormelia (iPump -> p_I) не сохранено в " + G_dbPath +
                        ": " + e.what());
  }
  return id;
}

std::string XmlMaker::GetParams() {
  const int64_t version = GetKSUVersion();
  std::optional<int64_t> pump;
  if (version >= kVersionFixFirst && version <= kVersionFixLast) pump = RepointPumpItem();
  sql::Connection db = OpenDatabase(G_dbPath);
  sql::Statement items = db.Prepare("SELECT id_dictionary, Name FROM ormelia WHERE dic = 1;");
  std::string list;
  while (items.Step()) {
    std::optional<int64_t> id = CellExactInteger(items, 0);
    // The re-pointed item names p_I whether or not the fix could be stored.
    if (pump && items.ColumnTextView(1) == "iPump") id = pump;
    if (!id) throw Error("ormelia: the id_dictionary of a parameter item is not an integer");
    if (!list.empty()) list += ',';
    list += DictionaryColumn(*id);
  }
  if (list.empty()) throw Error("ormelia lists no parameter items");
  return list;
}

int32_t XmlMaker::SnapshotEntry(size_t index) const {
  if (index >= G_aryWithSettings.size()) {
    throw Error("the settings snapshot has no entry " + std::to_string(index));
  }
  return G_aryWithSettings[index];
}

std::string XmlMaker::DefaultFileName(const std::string& lastDate) const {
  std::string entries = IntText(SnapshotEntry(3)) + "-" + IntText(SnapshotEntry(2)) + "-" +
                        IntText(SnapshotEntry(0));
  // The date comes from the database: a separator in it must not lead the file elsewhere.
  std::string date = FileDateText(lastDate);
  for (char& c : date) {
    if (IsSeparator(c)) c = '_';
  }
  return date + "_ЗАРЕЛ_" + entries + ".xml";
}

std::string XmlMaker::FileNameMaster(const std::optional<std::string>& out) {
  if (!out || FileNamePart(*out).empty()) {
    return DefaultFileName(GetLastDate(G_dbPath, G_sqlMain));
  }
  return FileNamePart(*out);
}

std::string XmlMaker::OutputFolder() const {
  if (G_userXmlPath) {
    return FileNamePart(*G_userXmlPath).empty() ? *G_userXmlPath : FolderPart(*G_userXmlPath);
  }
  return FolderPart(G_sourceFile);
}

std::string XmlMaker::GetLastDate(const std::string& dbPath) {
  sql::Connection db = OpenDatabase(dbPath);
  sql::Statement last =
      db.Prepare("SELECT DTime FROM params WHERE id = (SELECT MAX(ID) FROM params);");
  return last.Step() ? last.CellText(0) : std::string();
}

std::string XmlMaker::GetLastDate(const std::string& dbPath, const std::string& statement) {
  sql::Connection db = OpenDatabase(dbPath);
  sql::Statement last = db.Prepare("SELECT MAX(DTime) FROM (" + statement + ");");
  BindWindow(last);
  return last.Step() ? last.CellText(0) : std::string();
}

void XmlMaker::SaveSchema() {
  exportedLastDate_.reset();
  G_xmlPath.clear();
  G_sqlMain = "SELECT DTime ," + GetParams() + "  FROM params";
  if (G_beginTime || G_endTime) G_sqlMain += makeCondition();

  // Everything that can fail before the output file is created is checked first.
  const bool defaultName = !G_userXmlPath || FileNamePart(*G_userXmlPath).empty();
  // The complete document replaces the file that the output path names: through a link,
  // the link's target, so the temporary file goes into the target's folder.
  const std::string folder =
      defaultName ? OutputFolder() : FolderPart(env_.LinkTarget(*G_userXmlPath));
  if (defaultName) {
    if (G_aryWithSettings.size() < 4) {
      throw Error("the settings snapshot has fewer than four entries: no export file name");
    }
  } else {
    G_xmlPath = *G_userXmlPath;
    if (env_.IsSameFile(G_xmlPath, G_dbPath) || env_.IsSameFile(G_xmlPath, G_sourceFile)) {
      throw Error("the export XML would replace its own source " + G_xmlPath);
    }
  }
  // The rows are read from the first to the last.
  sql::Connection db = OpenDatabase(G_dbPath, sql::Connection::Access::kScan);
  sql::Statement rows = db.Prepare(G_sqlMain);
  BindWindow(rows);
  const ObjectLayout layout(G_ListOfElements, G_aryWithSettings, rows.ColumnCount());

  // The file at the output path holds the empty document until the complete document,
  // streamed into a temporary file beside it, replaces it. With the default name the
  // path is known only after the last row (the name holds the last date).
  std::string tempPath;
  bool tempCreated = false;
  try {
    std::string lastDate;            // the greatest DTime text of the rows
    bool lastDateByQuery = false;    // a DTime cell that is not text: let SQLite order it
    {
      std::optional<BufferedFile> file;
      std::optional<ExportDocument> document;
      // Needs none of the rows: runs while the first rows are read.
      auto openOutput = [&] {
        if (!defaultName) WriteWholeFile(env_, G_xmlPath, EmptyExportDocument());
        RemoveAbandonedExportTemps(env_, folder);
        tempPath = NewExportTempPath(env_, folder, "xml");
        file.emplace(env_, tempPath, BufferedFile::Create::kExclusive);
        tempCreated = true;
        document.emplace(*file);
      };
      ForEachRow(rows, reading_, openOutput, [&](const auto& row) {
        if (document->objects() == 0) layout.Check();
        switch (row.ColumnType(0)) {
          case SQLITE_TEXT: {
            std::string_view dtime = row.ColumnTextView(0);
            if (dtime > lastDate) lastDate.assign(dtime);
            break;
          }
          case SQLITE_NULL: break;
          default: lastDateByQuery = true;
        }
        layout.AppendAttributes(document->OpenObject(), row);
        document->CloseObject();
      });
      document->Finish();
    }
    if (lastDateByQuery) lastDate = GetLastDate(G_dbPath, G_sqlMain);
    if (defaultName) G_xmlPath = JoinPath(folder, DefaultFileName(lastDate));
    MoveFileOver(env_, tempPath, defaultName ? G_xmlPath : env_.LinkTarget(G_xmlPath));
    tempCreated = false;
    exportedLastDate_ = lastDate;
  } catch (...) {
    if (tempCreated) env_.RemoveFile(tempPath);
    if (G_xmlPath.empty()) {
      try {
        G_xmlPath = JoinPath(folder, DefaultFileName(GetLastDate(G_dbPath, G_sqlMain)));
      } catch (const std::exception&) {
        // The name cannot be told: there is no output file to leave.
      }
    }
    if (!G_xmlPath.empty()) {
      try {
        WriteWholeFile(env_, G_xmlPath, EmptyExportDocument());
      } catch (const std::exception&) {
        // The output path cannot be written at all.
      }
    }
    throw;
  }
}

}  // namespace histconv
