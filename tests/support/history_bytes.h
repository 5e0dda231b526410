// Small binary histories for the decoder tests: parameter and settings history records as
// the station writes them, little-endian.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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

}  // namespace histconv::testing
