#include "export/context_reader.h"

#include <limits>

#include "common/error.h"
#include "db/cell_values.h"
#include "text/number_text.h"

namespace histconv {

// ---------------------------------------------------------------- the exported items

std::vector<std::string> ContextReader::ItemNames() {
  sql::Statement names = db_.Prepare("SELECT Name FROM ormelia;");
  std::vector<std::string> list;
  while (names.Step()) list.push_back(names.CellText(0));
  return list;
}

std::vector<ContextItem> ContextReader::Items(const char* statement) {
  sql::Statement items = db_.Prepare(statement);
  std::vector<ContextItem> list;
  while (items.Step()) list.push_back(ContextItem{items.CellText(1), CellExactInteger(items, 0)});
  return list;
}

std::vector<ContextItem> ContextReader::SettingItems() {
  return Items("SELECT id_dictionary, Name FROM ormelia WHERE dic = 0;");
}

std::vector<ContextItem> ContextReader::ParameterItems() {
  return Items("SELECT id_dictionary, Name FROM ormelia WHERE dic = 1;");
}

// ---------------------------------------------------------------- the settings snapshot

std::optional<SettingsRow> ContextReader::LastSettings(const std::vector<int64_t>& ids) {
  std::string columns;
  for (int64_t id : ids) {
    if (!columns.empty()) columns += ", ";
    columns += DictionaryColumn(id);
  }
  sql::Statement last = db_.Prepare("SELECT " + columns +
                                    " FROM settings WHERE id = (SELECT MAX(id) FROM settings);");
  if (!last.Step()) return std::nullopt;
  SettingsRow row;
  for (int i = 0; i < last.ColumnCount(); ++i) {
    row.push_back(CellRoundedInteger(last, i, std::numeric_limits<int64_t>::min(),
                                     std::numeric_limits<int64_t>::max()));
  }
  return row;
}

// ---------------------------------------------------------------- the dictionaries

std::optional<int64_t> ContextReader::ParameterId(std::string_view name) {
  sql::Statement entry = db_.Prepare("SELECT id FROM params_dictionary WHERE Name = ?;");
  entry.BindText(1, name);
  if (!entry.Step()) return std::nullopt;
  return CellExactInteger(entry, 0);
}

std::vector<DictionaryEntry> ContextReader::ParameterDictionary() {
  sql::Statement s = db_.Prepare("SELECT ID, Name, Title, Units FROM params_dictionary;");
  std::vector<DictionaryEntry> entries;
  while (s.Step()) {
    std::optional<int64_t> id = CellExactInteger(s, 0);
    if (!id) continue;
    entries.push_back(DictionaryEntry{*id, s.CellText(1), s.CellText(2), s.CellText(3), {}});
  }
  return entries;
}

std::vector<DictionaryEntry> ContextReader::SettingDictionary() {
  sql::Statement s = db_.Prepare(
      "SELECT ID, Name, Title, Units, Transcript FROM settings_dictionary ORDER BY ID;");
  std::vector<DictionaryEntry> entries;
  while (s.Step()) {
    std::optional<int64_t> id = CellExactInteger(s, 0);
    if (!id) continue;
    entries.push_back(DictionaryEntry{*id, s.CellText(1), s.CellText(2), s.CellText(3),
                                      CellExactInteger(s, 4)});
  }
  return entries;
}

bool ContextReader::HasTable(const char* name) {
  sql::Statement s = db_.Prepare("SELECT 1 FROM sqlite_master WHERE type='table' AND name=?;");
  s.BindText(1, name);
  return s.Step();
}

// A later entry of the same ID replaces an earlier one.
std::map<int64_t, std::string> ContextReader::Titles(const char* table) {
  std::map<int64_t, std::string> titles;
  if (!HasTable(table)) return titles;
  sql::Statement s = db_.Prepare(std::string("SELECT ID, Title FROM ") + table + ";");
  while (s.Step()) {
    if (std::optional<int64_t> id = CellExactInteger(s, 0)) titles[*id] = s.CellText(1);
  }
  return titles;
}

std::map<int64_t, std::string> ContextReader::EventTitles() { return Titles("events_dictionary"); }

std::map<int64_t, std::string> ContextReader::DefenseTitles() {
  return Titles("defenses_dictionary");
}

std::map<int64_t, std::map<int64_t, std::string>> ContextReader::Transcripts() {
  std::map<int64_t, std::map<int64_t, std::string>> lists;
  if (!HasTable("transcript")) return lists;
  sql::Statement s = db_.Prepare("SELECT id_transcript_list, Value, Title FROM transcript;");
  while (s.Step()) {
    std::optional<int64_t> list = CellExactInteger(s, 0);
    std::optional<int64_t> value = CellExactInteger(s, 1);
    if (list && value) lists[*list][*value] = s.CellText(2);
  }
  return lists;
}

std::map<int, std::map<int, std::string>> ContextReader::StatusBits() {
  std::map<int, std::map<int, std::string>> bits;
  if (!HasTable("status_dictionary")) return bits;
  sql::Statement s = db_.Prepare("SELECT status_type, Id_bit, Title FROM status_dictionary;");
  while (s.Step()) {
    std::optional<int64_t> type = CellExactInteger(s, 0);
    std::optional<int64_t> bit = CellExactInteger(s, 1);
    if (type && bit && *bit >= 0 && *bit < 64) {
      bits[static_cast<int>(*type)][static_cast<int>(*bit)] = s.CellText(2);
    }
  }
  return bits;
}

// ---------------------------------------------------------------- the record

std::optional<int64_t> ContextReader::ControllerVersion(const ParamsFeed* feed) {
  std::optional<int64_t> id;
  {
    sql::Statement entry = db_.Prepare("SELECT id FROM params_dictionary WHERE Name = 'Version';");
    if (!entry.Step()) return std::nullopt;
    id = CellExactInteger(entry, 0);
    if (!id) throw Error("params_dictionary: ID записи \"Version\" не является целым числом");
  }
  sql::Statement last = db_.Prepare("SELECT " + DictionaryColumn(*id) +
                                    " FROM params WHERE id = (SELECT MAX(id) FROM params);");
  if (feed != nullptr) {
    // Every value of a fed row is a real.
    const std::optional<double> value = feed->LastValue(*id);
    if (!value) return std::nullopt;
    std::optional<int64_t> version = RoundedReal(*value, std::numeric_limits<int64_t>::min(),
                                                 std::numeric_limits<int64_t>::max());
    if (!version) throw Error("params: записанная версия не является числом");
    return version;
  }
  if (!last.Step()) return std::nullopt;
  if (last.IsNull(0) || (last.ColumnType(0) == SQLITE_TEXT && last.ColumnTextView(0).empty())) {
    return std::nullopt;
  }
  std::optional<int64_t> version = CellRoundedInteger(
      last, 0, std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max());
  if (!version) throw Error("params: записанная версия не является числом");
  return version;
}

std::string ContextReader::LastRecordTime(const ParamsFeed* feed) {
  sql::Statement last =
      db_.Prepare("SELECT DTime FROM params WHERE id = (SELECT MAX(ID) FROM params);");
  if (feed != nullptr) return feed->LastTime().value_or(std::string());
  return last.Step() ? last.CellText(0) : std::string();
}

std::string ContextReader::FirstRecordTime() {
  sql::Statement first =
      db_.Prepare("SELECT DTime FROM params WHERE id = (SELECT MIN(ID) FROM params);");
  return first.Step() ? first.CellText(0) : std::string();
}

}  // namespace histconv
