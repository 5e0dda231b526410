// The creation statements of a history database, for the history generator and the test
// fixtures. They are kept in this one place until SqlMaster's schema builder replaces them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace histconv::schema {

// The twenty fixed tables in their order of creation.
inline const std::vector<std::string>& FixedTables() {
  // Built once, on the first call, and shared by every later caller; the language makes that first
  // initialization thread-safe. Each entry is one complete statement with its own semicolon, so
  // entries can be run one at a time. None says IF NOT EXISTS, so running the list against a
  // database that already has these tables fails. The id_... columns declare no foreign keys, so
  // the schema itself does not enforce the links between tables. In ormelia "ID" is not a primary
  // key, so repeated and null values are accepted there.
  static const std::vector<std::string> kTables = {
      R"(CREATE TABLE settings_dictionary("ID" INTEGER PRIMARY KEY, "Name" TEXT, "Title" TEXT, "Units" TEXT, "Range_min" INTEGER, "Range_max" INTEGER, "Def" INTEGER, "Degree" INTEGER, "Transcript" INTEGER);)",
      R"(CREATE TABLE transcript_list("ID" INTEGER PRIMARY KEY AUTOINCREMENT, "Title" TEXT);)",
      R"(CREATE TABLE transcript("ID" INTEGER PRIMARY KEY AUTOINCREMENT, "id_transcript_list" INTEGER, "Value" INTEGER, "Title" TEXT);)",
      R"(CREATE TABLE events_dictionary("ID" INTEGER PRIMARY KEY AUTOINCREMENT, "Name" TEXT, "Title" TEXT);)",
      R"(CREATE TABLE defenses_dictionary("ID" INTEGER PRIMARY KEY AUTOINCREMENT, "Name" TEXT, "Title" TEXT);)",
      R"(CREATE TABLE params_dictionary("ID" INTEGER PRIMARY KEY, "Name" TEXT, "Title" TEXT, "Units" TEXT, "Degree" INTEGER);)",
      R"(CREATE TABLE status_dictionary("ID" INTEGER PRIMARY KEY, "status_type" INTEGER, "Id_bit"INTEGER, "Title" TEXT);)",
      R"(CREATE TABLE status (id INTEGER PRIMARY KEY AUTOINCREMENT, params_type INTEGER NOT NULL DEFAULT (-1), status_type INTEGER NOT NULL DEFAULT (-1), id_params INTEGER NOT NULL DEFAULT (-1),id_bit INTEGER NOT NULL DEFAULT (-1));)",
      R"(CREATE TABLE constants("ID" INTEGER PRIMARY KEY AUTOINCREMENT, "constants" TEXT, "Val" INTEGER);)",
      R"(CREATE TABLE params_required("ID" INTEGER PRIMARY KEY AUTOINCREMENT, "Title" TEXT, "Nicname" TEXT, "id_dictionary" INTEGER);)",
      R"(CREATE TABLE params_service("ID" INTEGER PRIMARY KEY, "Nicname" TEXT, "Title" TEXT);)",
      R"(CREATE TABLE settings_required("ID" INTEGER PRIMARY KEY AUTOINCREMENT, "Title" TEXT, "Nicname" TEXT, "id_dictionary" INTEGER);)",
      R"(CREATE TABLE settings_service("ID" INTEGER PRIMARY KEY, "Nicname" TEXT, "Title" TEXT);)",
      R"(CREATE TABLE grid_settings("ID" INTEGER PRIMARY KEY AUTOINCREMENT, "id_dictionary" INTEGER);)",
      R"(CREATE TABLE grid_params("ID" INTEGER PRIMARY KEY AUTOINCREMENT, "id_dictionary" INTEGER);)",
      R"(CREATE TABLE chart_list("ID" INTEGER PRIMARY KEY AUTOINCREMENT, "Name" TEXT, "Title" TEXT);)",
      R"(CREATE TABLE chart("ID" INTEGER PRIMARY KEY AUTOINCREMENT,"id_chart_list" INTEGER, "dic" INTEGER, "id_dictionary" INTEGER);)",
      R"(CREATE TABLE bookmarks_list ("ID" INTEGER PRIMARY KEY AUTOINCREMENT, "Name" TEXT , "Title" TEXT);)",
      R"(CREATE TABLE bookmarks ("ID" INTEGER PRIMARY KEY AUTOINCREMENT, "id_bm_group" INTEGER ,"dic" INTEGER, "id_dictionary" INTEGER);)",
      R"(CREATE TABLE ormelia("ID" INTEGER, "Name" TEXT, "dic" INTEGER, "id_dictionary" INTEGER);)",
  };
  // The reference stays valid until static objects are destroyed at exit; a caller that needs a
  // changed list must copy it.
  return kTables;
}

// Builds the tail of a column list, one REAL column per id, in the order given: {3, 7} yields ,
// "p3" REAL, "p7" REAL. Nothing is sorted or deduplicated here, and a repeated id would make
// SQLite reject the table for a duplicate column name.
inline std::string DictionaryColumns(const std::vector<int64_t>& ids) {
  std::string out;
  // The comma leads each column because the text is appended after a fixed column; an empty list
  // therefore adds nothing and leaves no stray comma.
  for (int64_t id : ids) out += ", \"p" + std::to_string(id) + "\" REAL";
  return out;
}

// The params table for the params_dictionary ids in ascending order.
inline std::string ParamsTable(const std::vector<int64_t>& ids) {
  // The final parenthesis before the quote ends the raw string, not the column list, which stays
  // open until ");" is appended. For {2} the statement ends in 'Отсутствуют', "p2" REAL); and the
  // default text applies only when an insert omits the column, not when it passes NULL.
  return R"(CREATE TABLE params ("ID" INTEGER PRIMARY KEY AUTOINCREMENT,"DTime" TEXT, "ID_Events" INTEGER, "KOD_KSU" INTEGER, "KOD_PUPCH" INTEGER,  "ID_Defenses" INTEGER, KODI_PUPCH TEXT DEFAULT 'Отсутствуют', KODI_KSU TEXT DEFAULT 'Отсутствуют')" +
         DictionaryColumns(ids) + ");";
}

// The settings table for the settings_dictionary ids in ascending order.
inline std::string SettingsTable(const std::vector<int64_t>& ids) {
  // The column list is left open here too, so an empty id list still gives a valid statement
  // ending in REAL );. "ID" has no key or uniqueness constraint, so rows may share one. The "p"
  // numbers are settings_dictionary ids, so "p3" here is unrelated to "p3" in params.
  return R"(CREATE TABLE settings ("ID" INTEGER, "User_interface" INTEGER, "User_right" INTEGER, "Id_settings_dic" INTEGER, "Value_old" REAL, "Value_new" REAL )" +
         DictionaryColumns(ids) + ");";
}

}  // namespace histconv::schema
