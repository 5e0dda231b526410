#include "histview/context_reader.h"

#include <cmath>
#include <set>
#include <utility>

#include "common/error.h"
#include "histview/cells.h"
#include "histview/tables.h"

namespace histconv::view {

Dictionaries ReadDictionaries(sql::Connection& db) {
  Dictionaries d;
  {
    sql::Statement s = db.Prepare("SELECT ID, Name, Title, Units FROM params_dictionary;");
    while (s.Step()) {
      auto id = CellInteger(s, 0);
      if (!id) continue;
      Item item{1, *id, "p" + std::to_string(*id), s.CellText(1), s.CellText(2), s.CellText(3), 0};
      if (item.title.empty()) item.title = item.name;
      d.params[*id] = item;
    }
  }
  const std::set<std::string> paramColumns = TableColumns(db, "params");
  for (auto it = d.params.begin(); it != d.params.end();) {
    if (paramColumns.count("p" + std::to_string(it->first)) == 0) it = d.params.erase(it);
    else ++it;
  }
  d.hasSettings = TableExists(db, "settings") && TableExists(db, "settings_dictionary");
  if (d.hasSettings) {
    const std::set<std::string> columns = TableColumns(db, "settings");
    sql::Statement s =
        db.Prepare("SELECT ID, Name, Title, Units, Transcript FROM settings_dictionary ORDER BY ID;");
    while (s.Step()) {
      auto id = CellInteger(s, 0);
      if (!id || columns.count("p" + std::to_string(*id)) == 0) continue;
      Item item{0, *id, "s" + std::to_string(*id), s.CellText(1), s.CellText(2), s.CellText(3),
                CellInteger(s, 4).value_or(0)};
      if (item.title.empty()) item.title = item.name;
      d.settings[*id] = item;
      d.settingIds.push_back(*id);
    }
  }
  auto texts = [&](const char* table, std::map<int64_t, std::string>& out) {
    if (!TableExists(db, table)) return;
    sql::Statement s = db.Prepare(std::string("SELECT ID, Title FROM ") + table + ";");
    while (s.Step()) {
      if (auto id = CellInteger(s, 0)) out[*id] = s.CellText(1);
    }
  };
  texts("events_dictionary", d.events);
  texts("defenses_dictionary", d.defenses);
  if (TableExists(db, "transcript")) {
    sql::Statement s = db.Prepare("SELECT id_transcript_list, Value, Title FROM transcript;");
    while (s.Step()) {
      auto list = CellInteger(s, 0);
      auto value = CellInteger(s, 1);
      if (list && value) d.transcripts[*list][*value] = s.CellText(2);
    }
  }
  if (TableExists(db, "status_dictionary")) {
    sql::Statement s = db.Prepare("SELECT status_type, Id_bit, Title FROM status_dictionary;");
    while (s.Step()) {
      auto type = CellInteger(s, 0);
      auto bit = CellInteger(s, 1);
      if (type && bit && *bit >= 0 && *bit < 64) {
        d.statusBits[static_cast<int>(*type)][static_cast<int>(*bit)] = s.CellText(2);
      }
    }
  }
  return d;
}

HeaderContext ReadHeaderContext(sql::Connection& db, const Dictionaries& dictionaries) {
  HeaderContext context;
  // The settings snapshot: the ormelia settings items of the last settings row.
  try {
    std::vector<std::pair<std::string, int64_t>> items;
    sql::Statement s = db.Prepare("SELECT Name, id_dictionary FROM ormelia WHERE dic = 0;");
    while (s.Step()) {
      auto id = CellInteger(s, 1);
      if (!id) throw Error("ormelia: id_dictionary is not an integer");
      items.emplace_back(s.CellText(0), *id);
    }
    if (!items.empty()) {
      std::string columns;
      for (const auto& [name, id] : items) columns += (columns.empty() ? "" : ", ") + ColumnName(id);
      sql::Statement last = db.Prepare("SELECT " + columns +
                                       " FROM settings WHERE id = (SELECT MAX(id) FROM settings);");
      if (last.Step()) {
        std::vector<SnapshotItem> snapshot;
        for (int i = 0; i < last.ColumnCount(); ++i) {
          snapshot.push_back(SnapshotItem{items[static_cast<size_t>(i)].first, CellNumber(last, i)});
        }
        context.snapshot = std::move(snapshot);
      }
    }
  } catch (const std::exception& e) {
    context.snapshotProblem = e.what();
  }
  // The controller version: the "Version" parameter of the last record.
  for (const auto& [id, item] : dictionaries.params) {
    if (item.name != "Version") continue;
    sql::Statement s = db.Prepare("SELECT " + ColumnName(id) +
                                  " FROM params WHERE rowid = (SELECT MAX(rowid) FROM params);");
    if (s.Step()) {
      const double v = CellNumber(s, 0);
      if (!std::isnan(v)) context.version = static_cast<int64_t>(std::nearbyint(v));
    }
    break;
  }
  return context;
}

}  // namespace histconv::view
