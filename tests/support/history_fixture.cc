#include "support/history_fixture.h"

#include <fstream>
#include <stdexcept>

#include "db/sql_master.h"
#include "support/test_env.h"
#include "trace/tracelog.h"

namespace histconv::testing {

LittleEndian& LittleEndian::I32(int64_t value) {
  auto v = static_cast<uint32_t>(value);
  for (int i = 0; i < 4; ++i) bytes_ += static_cast<char>((v >> (8 * i)) & 0xFF);
  return *this;
}

LittleEndian& LittleEndian::I16(int value) {
  auto v = static_cast<uint16_t>(value);
  bytes_ += static_cast<char>(v & 0xFF);
  bytes_ += static_cast<char>(v >> 8);
  return *this;
}

LittleEndian& LittleEndian::Bytes(std::string_view bytes) {
  bytes_ += bytes;
  return *this;
}

std::string ParamBytes(const std::vector<ParamRecord>& records) {
  LittleEndian out;
  for (const ParamRecord& r : records) {
    out.I32(r.id).I32(r.stamp);
    for (int32_t code : r.codes) out.I32(code);
    for (int32_t value : r.values) out.I32(value);
  }
  return out.bytes();
}

std::string SettingBytes(const std::vector<SettingRecord>& records) {
  LittleEndian out;
  for (const SettingRecord& r : records) {
    out.I32(r.id).I16(r.operator_type).I16(r.access_value);
    out.I32(r.set_num).I32(r.old_value).I32(r.new_value);
    for (int32_t value : r.values) out.I32(value);
  }
  return out.bytes();
}

void SaveFile(const std::string& path, std::string_view bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!file) throw std::runtime_error("cannot write " + path);
}

void MakeHistoryDatabase(const std::string& path, const Dictionaries& d) {
  TestEnv env;
  Velkor::Tracelog trace(env);
  SqlMaster sql(trace);
  if (sql.CreateDbFull(path) != 0) throw std::runtime_error("cannot create " + path);
  sql::Connection c(path);
  c.Exec("BEGIN");
  for (const auto& [id, degree] : d.params) {
    c.Exec("INSERT INTO params_dictionary (ID, Name, Degree) VALUES (" + std::to_string(id) +
           ", 'p" + std::to_string(id) + "', " + degree + ")");
  }
  for (const auto& [id, degree] : d.settings) {
    c.Exec("INSERT INTO settings_dictionary (ID, Name, Degree) VALUES (" + std::to_string(id) +
           ", 's" + std::to_string(id) + "', " + degree + ")");
  }
  for (int i = 1; i <= d.service_rows; ++i) {
    c.Exec("INSERT INTO params_service (ID, Nicname) VALUES (" + std::to_string(i) + ", 'n')");
  }
  if (d.consider) {
    c.Exec("INSERT INTO constants (constants, Val) VALUES ('consider_the_degree', " +
           *d.consider + ")");
  }
  c.Exec("COMMIT");
  c.Close();
}

namespace {

// An SQL literal as an attribute value: quotes dropped, NULL as a missing attribute.
std::string Attribute(const std::string& name, const std::string& literal) {
  if (literal == "NULL") return "";
  std::string value = literal;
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
  xml += "</constants>\n<ormelia>\n<item ID=\"1\" Name=\"Well\" dic=\"0\" id_dictionary=\"1\"/>\n";
  xml += "</ormelia>\n</export>\n";
  return xml;
}

std::string TypedCell(const sql::Statement& statement, int column) {
  switch (statement.ColumnType(column)) {
    case SQLITE_INTEGER: return "i:" + statement.CellText(column);
    case SQLITE_FLOAT: return "r:" + statement.CellText(column);
    case SQLITE_TEXT: return "t:" + statement.CellText(column);
    case SQLITE_NULL: return "n:";
    default: return "b:" + statement.CellText(column);
  }
}

std::vector<std::vector<std::string>> TypedRows(sql::Connection& connection,
                                                const std::string& query) {
  sql::Statement statement = connection.Prepare(query);
  std::vector<std::vector<std::string>> rows;
  while (statement.Step()) {
    std::vector<std::string> row;
    for (int i = 0; i < statement.ColumnCount(); ++i) row.push_back(TypedCell(statement, i));
    rows.push_back(std::move(row));
  }
  return rows;
}

std::string Scalar(sql::Connection& connection, const std::string& query) {
  sql::Statement statement = connection.Prepare(query);
  if (!statement.Step()) return "<no row>";
  return statement.CellText(0);
}

}  // namespace histconv::testing
