/*
 * Packs records into one byte string with the lowest byte of each field first; nothing marks a
 * record's start, end or number of values, so a reader must know the width.
 */
#include "support/history_bytes.h"

namespace histconv::testing {

LittleEndian& LittleEndian::I32(int64_t value) {
  auto v = static_cast<uint32_t>(value);
  // 0x01020304 becomes 04 03 02 01, and -1 becomes FF FF FF FF.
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
    // The fixed part takes 4 + 2 + 2 + 3 * 4 = 20 bytes before the values.
    out.I32(r.id).I16(r.operator_type).I16(r.access_value);
    out.I32(r.set_num).I32(r.old_value).I32(r.new_value);
    for (int32_t value : r.values) out.I32(value);
  }
  return out.bytes();
}

}  // namespace histconv::testing
