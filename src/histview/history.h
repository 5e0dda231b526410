// The history a viewer shows: a history database opened read-only, its dictionaries and the
// ways its makers want it shown (charts, grid columns, bookmarks), a time index of the
// parameter history, and the series, grid pages, markers and setting changes of a window.
//
// Times are whole seconds since 1970-01-01 00:00:00 of the history's own clock (no time
// zone), the form the page's charts use. Every method may run on any thread; each opens its
// own read-only connection.
#pragma once

#include <atomic>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "db/sqlite.h"
#include "histview/reduce.h"

namespace histconv::view {

// A failure caused by what the user asked for (an unknown item, a window outside the
// history): the server answers 400 with its text.
class RequestError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One item of a chart, a bookmark or the grid: a parameter (dic 1), a setting (dic 0) or a
// parameter of the error history (dic 2).
struct Item {
  int dic = 1;
  int64_t id = 0;
  std::string key;     // "p5", "s3", "e5"
  std::string name;
  std::string title;
  std::string units;
  int64_t transcript = 0;   // settings: the transcript_list id, 0 for none
};

struct Window {
  int64_t from = 0;
  int64_t to = 0;
};

class History {
 public:
  // Opens the database read-only and reads what the viewer needs. sourceName is what the
  // header shows. Throws Error with a text for the user when the file is not a history
  // database.
  History(std::string dbPath, std::string sourceName);

  const std::string& DbPath() const { return dbPath_; }
  int64_t RecordCount() const { return static_cast<int64_t>(times_.size()); }
  std::optional<Window> Whole() const;

  // The header, the dictionaries' charts, bookmarks and grid columns, and what could not be
  // shown (items that name nothing, tables that are missing).
  const nlohmann::json& Meta() const { return meta_; }

  // The window as the user asked for it, checked against the whole history with a
  // Velkor::Period (absolute window: the whole history; user window: the request). A window
  // that reaches beyond the history is cut to it; one that lies wholly outside, or ends
  // before it begins, is a RequestError.
  Window CheckWindow(int64_t from, int64_t to) const;
  // Reads two bounds in the forms of -dt/-enddt; either may be empty (the history's own
  // bound). RequestError for a text that is no date-time.
  Window ParseWindow(const std::string& from, const std::string& to) const;

  // The items' series over the window, reduced to at most two points (minimum and maximum)
  // per pixel: {"x": [...], "series": {"p5": [...], ...}, "rows": N, "reduced": bool}.
  // Keys name items as in Item::key ("p" parameters, "e" the error history).
  nlohmann::json Series(const std::vector<std::string>& keys, Window window, int pixels);
  // Rows of the window with non-zero events or protections: at most `limit`, spread evenly.
  nlohmann::json Markers(Window window, int limit) const;
  // A page of the grid: rows [offset, offset + limit) of the window with texts for codes.
  nlohmann::json GridPage(Window window, int64_t offset, int limit) const;
  // A page of the settings history: each row with the settings that changed from the
  // previous row (from what to what, with titles, units and transcripts).
  nlohmann::json SettingChanges(int64_t offset, int limit) const;

  // Memory the series cache may hold, in bytes.
  void SetCacheBudget(size_t bytes) { cacheBudget_ = bytes; }
  // How many series columns are in memory.
  size_t LoadedColumns();

  // Windows of at most this many rows (10,000 unless set) whose columns are not in memory
  // are read alone, by row id, rather than loading the whole columns.
  void SetWindowRows(size_t rows) { windowRows_ = rows; }

 private:
  struct Column {
    std::vector<double> values;   // one per indexed row; NaN where the cell holds no number
    uint64_t lastUse = 0;
  };
  struct Marker {
    int64_t time;
    int64_t event;
    int64_t defense;
  };
  // A table's time index: rows in time order.
  struct TimeIndex {
    std::vector<int64_t> times;
    std::vector<int64_t> rowids;
    bool rowidOrder = true;   // rowids ascend along the times
  };

  // kScan for a connection that steps through rows in their order (the passes over a
  // table, the rows of a window).
  sql::Connection Open(sql::Connection::Access access) const;
  void ReadDictionaries(sql::Connection& db);
  // The parameters the page can show: of the dictionary's charts (else of params_required),
  // then of its bookmark groups. The index scan loads them on its way, as many as the
  // cache holds.
  std::vector<int64_t> PageParameters(sql::Connection& db) const;
  void ReadIndex(sql::Connection& db, const std::vector<int64_t>& preload);
  void ReadErrorHistory(sql::Connection& db);
  void BuildMeta(sql::Connection& db);
  std::optional<Item> FindItem(int dic, int64_t id) const;
  std::string EventText(int64_t code) const;
  std::string DefenseText(int64_t code) const;
  std::string StatusText(int type, int64_t code) const;
  std::string SettingText(const Item& item, double value) const;
  // The columns (dictionary ids) of a table that are in memory; null for the others.
  std::vector<std::shared_ptr<const Column>> Lookup(const std::string& table,
                                                    const std::vector<int64_t>& ids);
  // The rows [begin, end) of the index (in row id order) of the columns: from `loaded` where
  // it holds them, otherwise read from the table.
  std::vector<std::vector<double>> ReadWindow(
      const std::string& table, const TimeIndex& index, const std::vector<int64_t>& ids,
      const std::vector<std::shared_ptr<const Column>>& loaded, size_t begin, size_t end) const;
  // The columns (dictionary ids) of a table, loaded into the cache when missing.
  std::vector<std::shared_ptr<const Column>> Columns(const std::string& table,
                                                     const TimeIndex& index,
                                                     const std::vector<int64_t>& ids);
  void TrimCache();
  // The index range [begin, end) of a window.
  static std::pair<size_t, size_t> Range(const TimeIndex& index, Window window);

  std::string dbPath_;
  std::string sourceName_;
  nlohmann::json meta_;

  std::map<int64_t, Item> params_;     // params_dictionary by ID
  std::map<int64_t, Item> settings_;   // settings_dictionary by ID
  std::vector<int64_t> settingIds_;    // settings columns in table order
  std::map<int64_t, std::map<int64_t, std::string>> transcripts_;   // list -> value -> text
  std::map<int64_t, std::string> events_, defenses_;
  std::map<int, std::map<int, std::string>> statusBits_;   // status_type -> bit -> text
  std::vector<int64_t> gridIds_;       // grid_params, in order
  bool hasSettings_ = false;

  TimeIndex index_;
  std::vector<int64_t>& times_ = index_.times;
  std::vector<Marker> markers_;
  int64_t unreadableTimes_ = 0;
  TimeIndex erhistIndex_;
  bool hasErhist_ = false;

  std::mutex cacheMutex_;
  std::mutex loadMutex_;
  std::map<std::string, std::shared_ptr<Column>> cache_;   // "params:5" -> column
  uint64_t useClock_ = 0;
  size_t cacheBudget_ = 192u << 20;
  std::atomic<size_t> windowRows_ = 10000;
};

}  // namespace histconv::view
