// The dictionaries of a history as the viewer uses them: its parameters and settings (the
// items of charts, bookmarks and the grid), and the texts of codes and values (events,
// protections, status bits, settings' transcripts), built from what the reader of a history's
// context shared with the export finds.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "db/sqlite.h"

namespace histconv::view {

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

struct Dictionaries {
  std::map<int64_t, Item> params;     // params_dictionary by ID, each with its column in params
  std::map<int64_t, Item> settings;   // settings_dictionary by ID, each with its column in settings
  std::vector<int64_t> settingIds;    // settings columns in table order
  bool hasSettings = false;           // the settings history and its dictionary are there
  std::map<int64_t, std::map<int64_t, std::string>> transcripts;   // list -> value -> text
  std::map<int64_t, std::string> events, defenses;
  std::map<int, std::map<int, std::string>> statusBits;   // status_type -> bit -> text

  // A parameter (dic 1) or a setting (dic 0).
  std::optional<Item> FindItem(int dic, int64_t id) const;

  // The title of an event or protection code; a code the dictionary lacks is named by its
  // number.
  std::string EventText(int64_t code) const;
  std::string DefenseText(int64_t code) const;
  // The titles of the bits set in a status code of a type, joined by ", "; the number
  // itself for a type without titles or bits without one.
  std::string StatusText(int type, int64_t code) const;
  // A setting's value: the number, with its transcript's text before it where there is one.
  std::string SettingText(const Item& item, double value) const;
};

// The dictionaries of a history: parameters and settings that have a column in their history
// table (a title that is empty takes the name), the texts of events, protections and status
// bits, the settings' transcripts. Throws when params_dictionary cannot be read.
Dictionaries ReadDictionaries(sql::Connection& db);

}  // namespace histconv::view
