// The dictionary import of LogConvertor: copies the sections of the dictionary export XML
// into the tables of the same names in a new history database.
#include <exception>
#include <iterator>
#include <string_view>

#include "convert/log_convertor.h"
#include "convert/xml_pull_reader.h"

namespace histconv {

namespace {

// The imported sections in the order of their import. The table `status` has none.
constexpr std::string_view kSections[] = {
    "settings_dictionary", "transcript_list",   "transcript",       "events_dictionary",
    "defenses_dictionary", "params_dictionary", "status_dictionary", "constants",
    "params_required",     "params_service",    "settings_required", "settings_service",
    "bookmarks_list",      "bookmarks",         "grid_settings",    "grid_params",
    "chart_list",          "chart",             "ormelia",
};
static_assert(std::size(kSections) == 19);

// Inserts the row that the current `item` element describes: its attributes name the
// columns (as quoted identifiers) and their values are bound as text.
void InsertItem(const SqlMaster& sql, sql::Connection& connection, XmlPullReader& reader,
                const std::string& table) {
  Texts columns;
  Texts values;
  while (reader.MoveToNextAttribute()) {
    columns.push_back(sql::QuoteIdentifier(reader.Name()));
    values.emplace_back(reader.Value());
  }
  if (columns.empty()) throw XmlError("элемент item раздела " + table + " не содержит атрибутов");
  sql.DoSQL(connection, SqlMaster::GetSqlInsert(table, columns, values), values);
}

}  // namespace

int32_t LogConvertor::LogToDb(const std::string& pathXML, const std::string& pathDb) {
  G_failure.clear();
  if (sql_.CreateDbFull(pathDb) == -1) {
    G_failure = "не удается создать базу данных истории " + pathDb;
    return -1;
  }
  sql::Connection connection(pathDb);
  connection.Exec("BEGIN");
  trace_.env().WriteLine("Создание таблиц");
  const int32_t result = AllDataToDb(pathXML, connection);
  // What the sections before a failing one brought stays in the file.
  connection.Exec("COMMIT");
  connection.Close();
  return result;
}

int32_t LogConvertor::AllDataToDb(const std::string& pathXML, sql::Connection& connection) {
  for (std::string_view section : kSections) {
    if (DataToDb(connection, pathXML, std::string(section)) == -1) return -1;
  }
  return 0;
}

int32_t LogConvertor::DataToDb(sql::Connection& connection, const std::string& pathLog,
                               const std::string& blockName) {
  // Every section reads the file from its beginning, so sections may come in any order.
  XmlPullReader reader(trace_.env(), pathLog);
  try {
    // The section is the first element of its name, at any depth.
    bool found = false;
    while (reader.Read()) {
      if (reader.NodeType() == XmlPullReader::kElement && reader.Name() == blockName) {
        found = true;
        break;
      }
    }
    if (!found || reader.IsEmptyElement()) return 0;
    // Its rows are the `item` nodes up to the next node of the section's name.
    while (reader.Read()) {
      const std::string_view name = reader.Name();
      if (name == blockName) break;
      if (name != "item") continue;
      // Items are empty elements: the end tag of an item written as a pair ends the
      // section as a failure (the reader would show it with its start tag's attributes).
      if (reader.NodeType() == XmlPullReader::kEndElement) {
        throw XmlError("у элемента item раздела " + blockName + " есть закрывающий тег");
      }
      InsertItem(sql_, connection, reader, blockName);
    }
    return 0;
  } catch (const std::exception& e) {
    G_failure = "раздел " + blockName + " файла " + pathLog + ": " + e.what();
    return -1;
  }
}

}  // namespace histconv
