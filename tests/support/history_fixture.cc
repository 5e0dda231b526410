/*
 * Turns the same Dictionaries value into a database or into export XML, so that a test can reach
 * equal dictionaries by either way. Both functions make up the names from the ids ("p7", "s7") and
 * number the service rows from 1; a change to one has to be made in the other too.
 */
#include "support/history_fixture.h"

#include "support/history_builder.h"

namespace histconv::testing {

void MakeHistoryDatabase(const std::string& path, const Dictionaries& d) {
  HistoryBuilder h(path);
  // One transaction around the inserts spares a separate commit for every row.
  h.Exec("BEGIN");
  for (const auto& [id, degree] : d.params) {
    // The degree goes in as SQL text, so 2, 'abc' and NULL each keep their own type in the
    // statement.
    h.Exec("INSERT INTO params_dictionary (ID, Name, Degree) VALUES (" + std::to_string(id) +
           ", 'p" + std::to_string(id) + "', " + degree + ")");
  }
  for (const auto& [id, degree] : d.settings) {
    h.Exec("INSERT INTO settings_dictionary (ID, Name, Degree) VALUES (" + std::to_string(id) +
           ", 's" + std::to_string(id) + "', " + degree + ")");
  }
  for (int i = 1; i <= d.service_rows; ++i) {
    h.Exec("INSERT INTO params_service (ID, Nicname) VALUES (" + std::to_string(i) + ", 'n')");
  }
  // Without a value there is no row, which differs from a row whose Val is NULL.
  if (d.consider) {
    h.Exec("INSERT INTO constants (constants, Val) VALUES ('consider_the_degree', " +
           *d.consider + ")");
  }
  h.Exec("COMMIT");
  h.Close();
}

namespace {

// An SQL literal as an attribute value: quotes dropped, NULL as a missing attribute.
std::string Attribute(const std::string& name, const std::string& literal) {
  if (literal == "NULL") return "";
  std::string value = literal;
  // 'abc' becomes abc, while an unquoted 2 passes through as it is.
  if (value.size() >= 2 && value.front() == '\'') value = value.substr(1, value.size() - 2);
  return " " + name + "=\"" + value + "\"";
}

}  // namespace

std::string DictionaryXml(const Dictionaries& d) {
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<export>\n<params_dictionary>\n";
  for (const auto& [id, degree] : d.params) {
    xml += "<item ID=\"" + std::to_string(id) + "\" Name=\"p" + std::to_string(id) + "\"" +
           Attribute("Degree", degree) + "/>\n";
  }
  xml += "</params_dictionary>\n<settings_dictionary>\n";
  for (const auto& [id, degree] : d.settings) {
    xml += "<item ID=\"" + std::to_string(id) + "\" Name=\"s" + std::to_string(id) + "\"" +
           Attribute("Degree", degree) + "/>\n";
  }
  xml += "</settings_dictionary>\n<params_service>\n";
  for (int i = 1; i <= d.service_rows; ++i) {
    xml += "<item ID=\"" + std::to_string(i) + "\" Nicname=\"n\"/>\n";
  }
  xml += "</params_service>\n<constants>\n";
  if (d.consider) xml += "<item ID=\"1\" constants=\"consider_the_degree\"" + Attribute("Val", *d.consider) + "/>\n";
  // This item is in the XML alone; MakeHistoryDatabase inserts no ormelia row.
  xml += "</constants>\n<ormelia>\n<item ID=\"1\" Name=\"Well\" dic=\"0\" id_dictionary=\"1\"/>\n";
  xml += "</ormelia>\n</export>\n";
  return xml;
}

}  // namespace histconv::testing
