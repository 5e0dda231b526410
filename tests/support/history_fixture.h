// Small binary histories and history databases for the decoder tests.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "db/sqlite.h"

namespace histconv::testing {

// Little-endian bytes, written field by field.
class LittleEndian {
 public:
  LittleEndian& I32(int64_t value);   // the low 32 bits, so 0xFFFFFFFF is allowed
  LittleEndian& I16(int value);
  LittleEndian& Bytes(std::string_view bytes);
  const std::string& bytes() const { return bytes_; }

 private:
  std::string bytes_;
};

struct ParamRecord {
  int32_t id = 0;
  uint32_t stamp = 0;
  std::array<int32_t, 4> codes{};
  std::vector<int32_t> values;
};

struct SettingRecord {
  int32_t id = 0;
  int16_t operator_type = 0;
  int16_t access_value = 0;
  int32_t set_num = 0;
  int32_t old_value = 0;
  int32_t new_value = 0;
  std::vector<int32_t> values;
};

std::string ParamBytes(const std::vector<ParamRecord>& records);
std::string SettingBytes(const std::vector<SettingRecord>& records);
void SaveFile(const std::string& path, std::string_view bytes);

// The dictionaries the decoders read. Degrees and Val are SQL literals ("2", "'abc'", "NULL").
struct Dictionaries {
  std::vector<std::pair<int64_t, std::string>> params;     // ID, Degree
  std::vector<std::pair<int64_t, std::string>> settings;   // ID, Degree
  int service_rows = 6;                                    // rows of params_service
  std::optional<std::string> consider;                     // Val; none: no such row
};

// A new history database with the twenty fixed tables and these dictionaries.
void MakeHistoryDatabase(const std::string& path, const Dictionaries& dictionaries);
// A dictionary export XML that imports these dictionaries.
std::string DictionaryXml(const Dictionaries& dictionaries);

// A cell as its storage class and exact text: "i:5", "r:1.23", "t:abc", "n:".
std::string TypedCell(const sql::Statement& statement, int column);
// Every row of the query as typed cells.
std::vector<std::vector<std::string>> TypedRows(sql::Connection& connection,
                                                const std::string& query);
// The single cell of a query, as cell text.
std::string Scalar(sql::Connection& connection, const std::string& query);

}  // namespace histconv::testing
