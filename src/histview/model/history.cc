#include "histview/model/history.h"

#include "common/error.h"
#include "export/context_reader.h"
#include "histview/model/catalog.h"
#include "histview/model/layout.h"
#include "histview/model/meta.h"
#include "histview/model/pages.h"
#include "histview/model/series.h"
#include "histview/session/scratch.h"
#include "histview/store/tables.h"
#include "platform/file_removal.h"

namespace histconv::view {

namespace {

std::string ScratchOf(Env& env, const std::string& dbPath, const HistoryOptions& options,
                      std::string& own) {
  if (!options.scratch.empty()) return options.scratch;
  own = MakeViewerScratch(env, dbPath);
  return own;
}

}  // namespace

History::History(std::string dbPath, std::string sourceName, HistoryOptions options)
    : env_(options.env ? *options.env : Env::Default()),
      dbPath_(std::move(dbPath)),
      sourceName_(std::move(sourceName)),
      columns_(env_, dbPath_, ScratchOf(env_, dbPath_, options, ownScratch_)) {
  try {
    Open(options.progress);
  } catch (...) {
    if (!ownScratch_.empty()) RemoveTreeQuietly(env_, ownScratch_);
    throw;
  }
}

History::~History() {
  // A column still being written stops first; the column and index files go (and are
  // closed) before their folder.
  loader_.Stop();
  columns_.Clear();
  index_ = TimeIndex();
  if (!ownScratch_.empty()) RemoveTreeQuietly(env_, ownScratch_);
}

void History::Open(const IndexProgress& progress) {
  sql::Connection db = OpenHistory(dbPath_, sql::Connection::Access::kScan);
  try {
    db.Exec("SELECT count(*) FROM sqlite_master;");
  } catch (const std::exception& e) {
    throw Error("файл не является базой данных истории (SQLite): " + std::string(e.what()));
  }
  for (const char* table : {"params", "params_dictionary"}) {
    if (!TableExists(db, table)) {
      throw Error(std::string("в базе данных истории нет таблицы ") + table);
    }
  }
  dictionaries_ = ReadDictionaries(db);
  // The pass over params writes the columns the page shows first on its way, as many as
  // the cache holds.
  ParamsIndex params = ReadParamsIndex(db, PageParameters(db, dictionaries_), &columns_, progress);
  errorHistory_ = ReadErrorHistoryIndex(db);
  ContextReader context(db);
  Layout layout = ReadLayout(db, dictionaries_);
  const int64_t settingRows = dictionaries_.hasSettings ? SettingRows(db) : 0;
  meta_ = BuildMeta(MetaSources{sourceName_, params, errorHistory_, dictionaries_, context, layout,
                                settingRows});
  catalog_ = CatalogJson(db, dictionaries_);
  gridIds_ = std::move(layout.gridIds);
  index_ = std::move(params.index);
  markers_ = std::move(params.markers);
}

nlohmann::json History::Series(const std::vector<std::string>& keys, Window window, int pixels) {
  return SeriesJson(SeriesSources{dictionaries_, index_, errorHistory_, columns_, windowRows_,
                                  loader_, std::chrono::milliseconds(loadWaitMs_.load())},
                    keys, window, pixels);
}

nlohmann::json History::Markers(Window window, int limit) const {
  return MarkersJson(markers_, dictionaries_, Whole(), window, limit);
}

nlohmann::json History::GridPage(Window window, int64_t offset, int limit) const {
  return GridPageJson(GridSources{dbPath_, index_, dictionaries_, gridIds_}, window, offset, limit);
}

nlohmann::json History::SettingChanges(int64_t offset, int limit) const {
  return SettingChangesJson(dbPath_, dictionaries_, offset, limit);
}

}  // namespace histconv::view
