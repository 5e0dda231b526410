// What a history database says about itself beside its rows, read the one way that the
// export and the viewer share: the items the export writes (the ormelia list) and their
// columns, the settings snapshot, the dictionaries' names, titles and units, the controller
// version and the time of the last record.
//
// The reader reads through a connection its caller opened (the export through its
// HistoryOpener, the viewer read-only). Dictionary ids and numbers are read by the rules of
// db/cell_values.h: an id is an exact integer, a snapshot value or the version an integer
// with reals rounded half to even. A cell that breaks such a rule is handed over as absent,
// for the caller to decide what that means; only SQLite's own failures (a missing table or
// column, a file that is no database) are thrown, as sql::SqlError.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/dictionary_column.h"
#include "db/sqlite.h"
#include "export/params_feed.h"

namespace histconv {

// An item of the ormelia list: a name the export writes and the dictionary id of its column.
struct ContextItem {
  std::string name;
  std::optional<int64_t> id;   // absent when id_dictionary is no integer
};

// An entry of the parameter or the settings dictionary; texts as stored (NULL as "").
struct DictionaryEntry {
  int64_t id = 0;
  std::string name;
  std::string title;
  std::string units;
  std::optional<int64_t> transcript;   // settings: the transcript list, when an integer
};

// The values of the settings row with the highest ID, one per asked column in order; a
// value is absent when its cell is no number (or lies beyond 64-bit integers).
using SettingsRow = std::vector<std::optional<int64_t>>;


class ContextReader {
 public:
  explicit ContextReader(sql::Connection& db) : db_(db) {}

  // ---- the exported items (ormelia), in table order ----
  // Every name.
  std::vector<std::string> ItemNames();
  // The settings items (dic 0), whose values the snapshot holds.
  std::vector<ContextItem> SettingItems();
  // The parameter items (dic 1), the columns of the export statement.
  std::vector<ContextItem> ParameterItems();

  // ---- the settings snapshot ----
  // The last settings row (highest ID; the first such row) over the columns of the ids;
  // absent when the settings table has no rows.
  std::optional<SettingsRow> LastSettings(const std::vector<int64_t>& ids);

  // ---- the dictionaries ----
  // The ID of the first params_dictionary entry of a name; absent when there is none or its
  // ID is no integer.
  std::optional<int64_t> ParameterId(std::string_view name);
  // params_dictionary, in table order; entries whose ID is no integer are left out.
  std::vector<DictionaryEntry> ParameterDictionary();
  // settings_dictionary, in ID order; entries whose ID is no integer are left out.
  std::vector<DictionaryEntry> SettingDictionary();
  // Titles by ID of events_dictionary and defenses_dictionary; empty without the table.
  std::map<int64_t, std::string> EventTitles();
  std::map<int64_t, std::string> DefenseTitles();
  // The transcript texts: list -> value -> title; empty without the table.
  std::map<int64_t, std::map<int64_t, std::string>> Transcripts();
  // The titles of the status bits (0 to 63): status_type -> bit -> title; empty without
  // the table.
  std::map<int, std::map<int, std::string>> StatusBits();

  // ---- the record ----
  // The controller software version recorded in the last params row (highest ID): absent
  // without a "Version" entry, without params rows or with an empty cell. Throws Error when
  // the entry's ID is no integer or the cell is no number.
  // With a feed, the params rows are the feed's (the table's columns are asked all the same).
  std::optional<int64_t> ControllerVersion(const ParamsFeed* feed = nullptr);
  // DTime of the params row with the highest ID; empty when there is none.
  std::string LastRecordTime(const ParamsFeed* feed = nullptr);
  // DTime of the params row with the lowest ID; empty when there is none.
  std::string FirstRecordTime();

 private:
  std::vector<ContextItem> Items(const char* statement);
  bool HasTable(const char* name);
  std::map<int64_t, std::string> Titles(const char* table);

  sql::Connection& db_;
};

}  // namespace histconv
