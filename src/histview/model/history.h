// The history a viewer shows: a history database opened read-only, its dictionaries and the
// ways its makers want it shown (charts, grid columns, bookmarks), a time index of the
// parameter history, and the series, grid pages, markers and setting changes of a window.
// The server asks this class only; the parts it joins live in files of their own.
//
// Times are whole seconds since 1970-01-01 00:00:00 of the history's own clock (no time
// zone), the form the page's charts use. Every method may run on any thread; each opens its
// own read-only connection.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "histview/model/dictionaries.h"
#include "histview/model/request_limits.h"
#include "histview/model/window.h"
#include "histview/model/window_csv.h"
#include "histview/store/column_cache.h"
#include "histview/store/column_loader.h"
#include "histview/store/time_index.h"
#include "platform/env.h"

namespace histconv::view {

struct HistoryOptions {
  Env* env = nullptr;        // Env::Default() unless given
  // The viewer's scratch folder (ending with a separator), where the series columns go;
  // unless given, the history makes a scratch folder of its own and removes it at its end.
  std::string scratch;
  // How far the opening pass over params has come (the "indexing" stage).
  IndexProgress progress;
};

class History {
 public:
  // Opens the database read-only and reads what the viewer needs. sourceName is what the
  // header shows. Throws Error with a text for the user when the file is not a history
  // database.
  History(std::string dbPath, std::string sourceName, HistoryOptions options = {});
  ~History();
  History(const History&) = delete;
  History& operator=(const History&) = delete;

  const std::string& DbPath() const { return dbPath_; }
  int64_t RecordCount() const { return static_cast<int64_t>(index_.size()); }
  std::optional<Window> Whole() const { return view::Whole(index_); }

  // The header, the dictionaries' charts, bookmarks and grid columns, and what could not be
  // shown (items that name nothing, tables that are missing).
  const nlohmann::json& Meta() const { return meta_; }
  // Adds a text for the page's list of what went wrong (a notice of the import, say).
  void AddProblem(const std::string& text) { meta_["problems"].push_back(text); }
  // Every item a page can pick and the default panels by units (see CatalogJson).
  const nlohmann::json& Catalog() const { return catalog_; }

  // The window as the user asked for it, checked against the whole history (see
  // view::CheckWindow).
  Window CheckWindow(int64_t from, int64_t to) const { return view::CheckWindow(Whole(), from, to); }
  // Reads two bounds in the forms of -dt/-enddt; either may be empty (the history's own
  // bound). RequestError for a text that is no date-time.
  Window ParseWindow(const std::string& from, const std::string& to) const {
    return view::ParseWindow(Whole(), from, to);
  }

  // The items' series over the window, reduced to at most two points (minimum and maximum)
  // per pixel: {"x": [...], "series": {"p5": [...], ...}, "rows": N, "reduced": bool}.
  // Keys name items as in Item::key ("p" parameters, "e" the error history). Columns still
  // being written for their first use are left out and named in "loading" (see SeriesJson).
  nlohmann::json Series(const std::vector<std::string>& keys, Window window, int pixels);
  // Rows of the window with non-zero events or protections: at most `limit`, spread evenly.
  nlohmann::json Markers(Window window, int limit) const;
  // A page of the grid: rows [offset, offset + limit) of the window with texts for codes.
  nlohmann::json GridPage(Window window, int64_t offset, int limit) const;
  // A page of the settings history: each row with the settings that changed from the
  // previous row (from what to what, with titles, units and transcripts).
  nlohmann::json SettingChanges(int64_t offset, int limit) const;

  // The window's records of the parameters named by keys ("p5", ...) as CSV (see WindowCsv);
  // RequestError for a window outside the history or keys that name no parameter.
  WindowCsv Csv(const std::vector<std::string>& keys, Window window) const {
    return WindowCsv(dbPath_, index_, dictionaries_, keys, CheckWindow(window.from, window.to));
  }

  // Disk space the series columns in the scratch folder may take, in bytes.
  void SetCacheBudget(uint64_t bytes) { columns_.SetBudget(bytes); }
  // How many series columns are in the scratch folder.
  size_t LoadedColumns() { return columns_.Size(); }

  // Windows of at most this many rows (10,000 unless set) whose columns are not in the
  // scratch folder are read alone, by row id, rather than writing the whole columns.
  void SetWindowRows(size_t rows) { windowRows_ = rows; }
  // How long a series request waits for columns being written for their first use before
  // it answers with their progress (kLoadWait unless set).
  void SetLoadWait(std::chrono::milliseconds wait) { loadWaitMs_ = wait.count(); }

 private:
  void Open(const IndexProgress& progress);

  Env& env_;
  std::string ownScratch_;   // the scratch folder made by the history itself, if any
  std::string dbPath_;
  std::string sourceName_;
  nlohmann::json meta_;
  nlohmann::json catalog_;

  Dictionaries dictionaries_;
  std::vector<int64_t> gridIds_;   // grid_params, in order
  TimeIndex index_;                // of params
  std::vector<Marker> markers_;
  std::optional<TimeIndex> errorHistory_;
  ColumnCache columns_;
  ColumnLoader loader_{columns_};
  std::atomic<size_t> windowRows_ = 10000;
  std::atomic<int64_t> loadWaitMs_ = kLoadWait.count();
};

}  // namespace histconv::view
