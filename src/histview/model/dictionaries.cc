#include "histview/model/dictionaries.h"

#include <charconv>
#include <cmath>
#include <set>

#include "export/context_reader.h"
#include "histview/store/tables.h"

namespace histconv::view {

namespace {

// The viewer names an item by its title; an item whose title is empty by its name.
Item ViewerItem(int dic, const char* prefix, const DictionaryEntry& entry) {
  Item item{dic, entry.id, prefix + std::to_string(entry.id), entry.name, entry.title,
            entry.units, entry.transcript.value_or(0)};
  if (item.title.empty()) item.title = item.name;
  return item;
}

}  // namespace

Dictionaries ReadDictionaries(sql::Connection& db) {
  ContextReader reader(db);
  Dictionaries d;
  // Only the items with a column can be shown; the rest of a dictionary is left out.
  const std::set<std::string> paramColumns = TableColumns(db, "params");
  for (const DictionaryEntry& entry : reader.ParameterDictionary()) {
    if (paramColumns.count("p" + std::to_string(entry.id)) == 0) continue;
    d.params[entry.id] = ViewerItem(1, "p", entry);
  }
  d.hasSettings = TableExists(db, "settings") && TableExists(db, "settings_dictionary");
  if (d.hasSettings) {
    const std::set<std::string> columns = TableColumns(db, "settings");
    for (const DictionaryEntry& entry : reader.SettingDictionary()) {
      if (columns.count("p" + std::to_string(entry.id)) == 0) continue;
      d.settings[entry.id] = ViewerItem(0, "s", entry);
      d.settingIds.push_back(entry.id);
    }
  }
  d.events = reader.EventTitles();
  d.defenses = reader.DefenseTitles();
  d.transcripts = reader.Transcripts();
  d.statusBits = reader.StatusBits();
  return d;
}

std::optional<Item> Dictionaries::FindItem(int dic, int64_t id) const {
  const auto& dictionary = dic == 0 ? settings : params;
  auto it = dictionary.find(id);
  if (it == dictionary.end()) return std::nullopt;
  return it->second;
}

std::string Dictionaries::EventText(int64_t code) const {
  auto it = events.find(code);
  return it != events.end() ? it->second : "событие " + std::to_string(code);
}

std::string Dictionaries::DefenseText(int64_t code) const {
  auto it = defenses.find(code);
  return it != defenses.end() ? it->second : "защита " + std::to_string(code);
}

std::string Dictionaries::StatusText(int type, int64_t code) const {
  auto bits = statusBits.find(type);
  if (bits == statusBits.end()) return std::to_string(code);
  std::string text;
  for (const auto& [bit, title] : bits->second) {
    if ((static_cast<uint64_t>(code) >> bit) & 1u) text += (text.empty() ? "" : ", ") + title;
  }
  return text.empty() ? (code == 0 ? "" : std::to_string(code)) : text;
}

std::string Dictionaries::SettingText(const Item& item, double value) const {
  if (std::isnan(value)) return "";
  std::string number;
  {
    char buffer[32];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    number.assign(buffer, ec == std::errc() ? end : buffer);
  }
  if (item.transcript != 0 && value == std::floor(value)) {
    auto list = transcripts.find(item.transcript);
    if (list != transcripts.end()) {
      auto text = list->second.find(static_cast<int64_t>(value));
      if (text != list->second.end()) return text->second + " (" + number + ")";
    }
  }
  return number;
}

}  // namespace histconv::view
