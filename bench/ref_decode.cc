// ref_decode: the reference loop of the archive-road benchmark. It decodes a .parhist into
// `params` and a .sethist into `settings` the plainest fast way SQLite allows: one prepared
// INSERT reused for every row with bound values, one transaction, journal_mode=OFF and
// synchronous=OFF. It creates the two tables with the history database's own creation
// statements and stores the same values as the decoders (numbers divided by 10^Degree when
// consider_the_degree is on), so its time is the practical limit for building these tables.
//
//   ref_decode DICTIONARY.xml DATABASE [params|settings|both]
//
// The dictionary (ids, degrees, the degree switch, the service count) is read from the
// dictionary export XML; the history files are the XML's siblings (.parhist, .sethist).
// Prints one line per table: "<table>: <rows> rows in <s> s (<rows/s> rows/s)".
#include <libxml/xmlreader.h>
#include <sqlite3.h>

#include "platform/env.h"
#include "platform/file_removal.h"
#include "text/path_text.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

struct Entry {
  int64_t id;
  int degree;
};

struct Dictionary {
  std::vector<Entry> params, settings;   // ascending ID, as the tables return their rows
  bool degree_switch = false;
  int service_count = 0;
};

std::string Attr(xmlTextReaderPtr r, const char* name) {
  xmlChar* v = xmlTextReaderGetAttribute(r, BAD_CAST name);
  std::string text = v != nullptr ? reinterpret_cast<const char*>(v) : "";
  xmlFree(v);
  return text;
}

// Reads the first section of each needed name (the import takes only the first one too).
Dictionary ReadDictionary(const std::string& path) {
  Dictionary d;
  xmlTextReaderPtr r = xmlReaderForFile(path.c_str(), nullptr, XML_PARSE_NONET | XML_PARSE_HUGE);
  if (r == nullptr) throw std::runtime_error("cannot open " + path);
  std::string section;
  std::map<std::string, bool> seen;
  int rc;
  while ((rc = xmlTextReaderRead(r)) == 1) {
    const char* name = reinterpret_cast<const char*>(xmlTextReaderConstName(r));
    int type = xmlTextReaderNodeType(r);
    if (type == XML_READER_TYPE_ELEMENT && std::strcmp(name, "item") != 0) {
      std::string n = name;
      if ((n == "params_dictionary" || n == "settings_dictionary" || n == "constants" ||
           n == "params_service") && !seen[n]) {
        seen[n] = true;
        if (!xmlTextReaderIsEmptyElement(r)) section = n;
      }
    } else if (type == XML_READER_TYPE_END_ELEMENT && section == name) {
      section.clear();
    } else if (type == XML_READER_TYPE_ELEMENT && !section.empty()) {
      if (section == "params_dictionary") {
        d.params.push_back({std::stoll(Attr(r, "ID")), std::stoi(Attr(r, "Degree"))});
      } else if (section == "settings_dictionary") {
        d.settings.push_back({std::stoll(Attr(r, "ID")), std::stoi(Attr(r, "Degree"))});
      } else if (section == "constants") {
        if (Attr(r, "constants") == "consider_the_degree" && !seen["switch"]) {
          seen["switch"] = true;
          d.degree_switch = std::stoll(Attr(r, "Val")) != 0;
        }
      } else if (section == "params_service") {
        ++d.service_count;
      }
    }
  }
  xmlFreeTextReader(r);
  if (rc != 0) throw std::runtime_error("not well-formed XML: " + path);
  auto by_id = [](const Entry& a, const Entry& b) { return a.id < b.id; };
  std::sort(d.params.begin(), d.params.end(), by_id);
  std::sort(d.settings.begin(), d.settings.end(), by_id);
  return d;
}

void Check(sqlite3* db, int rc, const char* what) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
    throw std::runtime_error(std::string(what) + ": " + sqlite3_errmsg(db));
  }
}

void Exec(sqlite3* db, const std::string& sql) {
  Check(db, sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), sql.c_str());
}

int32_t Get32(const unsigned char* p) {
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                              static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}

int16_t Get16(const unsigned char* p) {
  return static_cast<int16_t>(static_cast<uint16_t>(p[0] | p[1] << 8));
}

// "yyyy.MM.dd HH:mm:ss" of seconds since 1970 (no time zone), into out (20 bytes).
void TimeText(int64_t seconds, char* out) {
  int64_t days = seconds / 86400, rest = seconds % 86400;
  // Civil date from a day count (proleptic Gregorian).
  days += 719468;
  const int64_t era = days / 146097;
  const int64_t doe = days - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  int64_t y = yoe + era * 400;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int64_t d = doy - (153 * mp + 2) / 5 + 1;
  const int64_t m = mp < 10 ? mp + 3 : mp - 9;
  if (m <= 2) ++y;
  auto put = [&out](int pos, int64_t value, int digits) {
    for (int i = digits - 1; i >= 0; --i, value /= 10) out[pos + i] = static_cast<char>('0' + value % 10);
  };
  put(0, y, 4);
  out[4] = '.';
  put(5, m, 2);
  out[7] = '.';
  put(8, d, 2);
  out[10] = ' ';
  put(11, rest / 3600, 2);
  out[13] = ':';
  put(14, rest / 60 % 60, 2);
  out[16] = ':';
  put(17, rest % 60, 2);
  out[19] = '\0';
}

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

// Calls row(record) for every whole record of the file, reading about 1 MiB at a time.
template <typename Row>
int64_t ForEachRecord(const std::string& path, size_t record_size, Row row) {
  std::unique_ptr<std::FILE, FileCloser> f(histconv::Env::Default().OpenFileForRead(path).release());
  const size_t per_chunk = std::max<size_t>(1, (1u << 20) / record_size);
  std::vector<unsigned char> buffer(per_chunk * record_size);
  int64_t count = 0;
  size_t got;
  while ((got = std::fread(buffer.data(), 1, buffer.size(), f.get())) > 0) {
    if (got % record_size != 0) throw std::runtime_error("incomplete record in " + path);
    for (size_t off = 0; off < got; off += record_size, ++count) row(buffer.data() + off);
  }
  return count;
}

std::string ParamsCreate(const Dictionary& d) {
  std::string sql =
      "CREATE TABLE params (\"ID\" INTEGER PRIMARY KEY AUTOINCREMENT,\"DTime\" TEXT, "
      "\"ID_Events\" INTEGER, \"KOD_KSU\" INTEGER, \"KOD_PUPCH\" INTEGER,  \"ID_Defenses\" "
      "INTEGER, KODI_PUPCH TEXT DEFAULT 'Отсутствуют', KODI_KSU TEXT DEFAULT 'Отсутствуют'";
  for (const Entry& e : d.params) sql += ", \"p" + std::to_string(e.id) + "\" REAL";
  return sql + ");";
}

std::string SettingsCreate(const Dictionary& d) {
  std::string sql =
      "CREATE TABLE settings (\"ID\" INTEGER, \"User_interface\" INTEGER, \"User_right\" "
      "INTEGER, \"Id_settings_dic\" INTEGER, \"Value_old\" REAL, \"Value_new\" REAL ";
  for (const Entry& e : d.settings) sql += ", \"p" + std::to_string(e.id) + "\" REAL";
  return sql + ");";
}

sqlite3_stmt* PrepareInsert(sqlite3* db, const char* table, size_t columns) {
  std::string sql = std::string("INSERT INTO ") + table + " VALUES (";
  for (size_t i = 0; i < columns; ++i) sql += i == 0 ? "?" : ",?";
  sql += ")";
  sqlite3_stmt* st = nullptr;
  Check(db, sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr), "prepare");
  return st;
}

// A raw value with its divisor: an integer when nothing is divided, else the quotient.
inline void BindValue(sqlite3_stmt* st, int index, int32_t raw, double divisor) {
  if (divisor == 1.0) {
    sqlite3_bind_int64(st, index, raw);
  } else {
    sqlite3_bind_double(st, index, raw / divisor);
  }
}

int64_t DecodeParams(sqlite3* db, const Dictionary& d, const std::string& path) {
  const size_t n = d.params.size();
  if (d.degree_switch && d.service_count < 4) {
    throw std::runtime_error("the reference loop expects at least 4 params_service rows");
  }
  std::vector<double> divisor(n, 1.0);
  if (d.degree_switch) {
    for (size_t k = 0; k < n; ++k) divisor[k] = std::pow(10.0, d.params[k].degree);
  }
  Exec(db, ParamsCreate(d));
  sqlite3_stmt* st = PrepareInsert(db, "params", n + 8);
  char time_text[20];
  int64_t rows = ForEachRecord(path, 4 * (n + 6), [&](const unsigned char* r) {
    sqlite3_bind_int64(st, 1, Get32(r));
    TimeText(Get32(r + 4), time_text);
    sqlite3_bind_text(st, 2, time_text, 19, SQLITE_STATIC);
    for (int c = 0; c < 4; ++c) sqlite3_bind_int64(st, 3 + c, Get32(r + 8 + 4 * c));
    sqlite3_bind_text(st, 7, "", 0, SQLITE_STATIC);
    sqlite3_bind_text(st, 8, "", 0, SQLITE_STATIC);
    for (size_t k = 0; k < n; ++k) {
      BindValue(st, static_cast<int>(9 + k), Get32(r + 24 + 4 * k), divisor[k]);
    }
    Check(db, sqlite3_step(st), "insert into params");
    sqlite3_reset(st);
  });
  sqlite3_finalize(st);
  return rows;
}

int64_t DecodeSettings(sqlite3* db, const Dictionary& d, const std::string& path) {
  const size_t m = d.settings.size();
  std::vector<double> divisor(m, 1.0);
  std::map<int64_t, double> by_id;
  if (d.degree_switch) {
    for (size_t k = 0; k < m; ++k) {
      divisor[k] = std::pow(10.0, d.settings[k].degree);
      by_id.emplace(d.settings[k].id, divisor[k]);
    }
  }
  Exec(db, SettingsCreate(d));
  sqlite3_stmt* st = PrepareInsert(db, "settings", m + 6);
  int64_t rows = 0;
  ForEachRecord(path, 20 + 4 * m, [&](const unsigned char* r) {
    const int32_t set_num = Get32(r + 8);
    if (set_num < 0 || set_num > 2000) return;
    sqlite3_bind_int64(st, 1, Get32(r));
    sqlite3_bind_int64(st, 2, Get16(r + 4));
    sqlite3_bind_int64(st, 3, Get16(r + 6));
    sqlite3_bind_int64(st, 4, set_num);
    double changed = 1.0;
    if (set_num != 0) {
      auto it = by_id.find(set_num);
      if (it != by_id.end()) changed = it->second;
    }
    BindValue(st, 5, Get32(r + 12), changed);
    BindValue(st, 6, Get32(r + 16), changed);
    for (size_t k = 0; k < m; ++k) {
      BindValue(st, static_cast<int>(7 + k), Get32(r + 20 + 4 * k), divisor[k]);
    }
    Check(db, sqlite3_step(st), "insert into settings");
    sqlite3_reset(st);
    ++rows;
  });
  sqlite3_finalize(st);
  return rows;
}

std::string Sibling(const std::string& xml, const char* ext) {
  return histconv::ChangeExtension(xml, ext);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || argc > 4) {
    std::fprintf(stderr, "usage: ref_decode DICTIONARY.xml DATABASE [params|settings|both]\n");
    return 2;
  }
  const std::string xml = argv[1], database = argv[2], what = argc == 4 ? argv[3] : "both";
  if (what != "params" && what != "settings" && what != "both") {
    std::fprintf(stderr, "ref_decode: the table is params, settings or both\n");
    return 2;
  }
  sqlite3* db = nullptr;
  try {
    const Dictionary d = ReadDictionary(xml);
    histconv::RemoveFileQuietly(histconv::Env::Default(), database);
    if (sqlite3_open(histconv::Env::Default().LongPathForm(database).c_str(), &db) != SQLITE_OK) {
      throw std::runtime_error("cannot open " + database);
    }
    Exec(db, "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;");
    auto run = [&](const char* table, auto decode, const char* ext) {
      auto t0 = std::chrono::steady_clock::now();
      Exec(db, "BEGIN");
      int64_t rows = decode(db, d, Sibling(xml, ext));
      Exec(db, "COMMIT");
      double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
      std::printf("%s: %lld rows in %.3f s (%.0f rows/s)\n", table, static_cast<long long>(rows), s,
                  s > 0 ? static_cast<double>(rows) / s : 0.0);
    };
    if (what != "settings") run("params", DecodeParams, ".parhist");
    if (what != "params") run("settings", DecodeSettings, ".sethist");
    Check(db, sqlite3_close(db), "close");
    db = nullptr;
  } catch (const std::exception& e) {
    if (db != nullptr) sqlite3_close(db);
    std::fprintf(stderr, "ref_decode: %s\n", e.what());
    return 1;
  }
  return 0;
}
