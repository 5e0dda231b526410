// Fuzzes the three binary history decoders (parameter, settings and error history) together
// with the dictionaries they read. An input is:
//
//   byte 0      the degree switch: 0 no "consider_the_degree" row, 1 Val 0, 2 Val 1,
//               3 Val 'on' (a text), 4 Val NULL (other values: modulo 5)
//   byte 1      N, rows of params_dictionary (modulo 17)
//   byte 2      M, rows of settings_dictionary (modulo 17)
//   byte 3      S, rows of params_service (modulo 9)
//   2N bytes    per parameter: ID (signed byte), Degree code
//   2M bytes    per setting: ID (signed byte), Degree code
//   2 + 2 bytes lengths of the parameter and the settings history (little endian)
//   ...         the parameter history, the settings history, and the rest: the error history
//
// A Degree code below 20 is that Degree; others pick one of -1, -20, 0.5, 'x', NULL, 400.
// The histories are imported one after another into an in-memory history database, as the
// builder and the error history import do. Besides the sanitizers, the harness checks that
// a successful import stored one row per record (per settings record of a setting from
// 0 to 2000), and that a parameter history the scan of a plain run would read straight from
// its file (HistoryHD::ScanParams) is one the import stores whole, every row in file order
// with the very cells the scan's stream gives.
#include <cstdint>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "convert/log_convertor.h"
#include "decode/history_hd.h"
#include "db/sql_master.h"
#include "db/sqlite.h"
#include "support/fuzz_harness.h"
#include "text/date_text.h"
#include "trace/tracelog.h"

using namespace histconv;

namespace {

class Bytes {
 public:
  Bytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint8_t U8() { return pos_ < size_ ? data_[pos_++] : 0; }
  uint16_t U16() { return static_cast<uint16_t>(U8() | (U8() << 8)); }
  // The next n bytes (fewer at the end).
  std::pair<const uint8_t*, size_t> Take(size_t n) {
    const size_t taken = std::min(n, size_ - pos_);
    const uint8_t* start = data_ + pos_;
    pos_ += taken;
    return {start, taken};
  }
  std::pair<const uint8_t*, size_t> Rest() { return Take(size_ - pos_); }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

const char* const kSpecialDegrees[] = {"-1", "-20", "0.5", "'x'", "NULL", "400"};

std::string DegreeLiteral(uint8_t code) {
  if (code < 20) return std::to_string(code);
  return kSpecialDegrees[code % 6];
}

void AddDictionary(sql::Connection& c, Bytes& in, int rows, const char* table) {
  for (int i = 0; i < rows; ++i) {
    const int id = static_cast<int8_t>(in.U8());
    const std::string degree = DegreeLiteral(in.U8());
    c.Exec(std::string("INSERT OR IGNORE INTO ") + table + " (ID, Name, Degree) VALUES (" +
           std::to_string(id) + ", 'n" + std::to_string(i) + "', " + degree + ")");
  }
}

int64_t Count(sql::Connection& c, const std::string& table) {
  sql::Statement s = c.Prepare("SELECT count(*) FROM " + table);
  return s.Step() ? s.ColumnInt64(0) : -1;
}

// A successful import must have stored the expected number of rows.
void CheckRows(sql::Connection& c, const char* what, int32_t result, int64_t expected,
               const std::string& table) {
  if (result != 0 || !c.IsOpen()) return;
  const int64_t rows = Count(c, table);
  if (rows != expected) {
    fuzz::Fail(std::string(what) + ": " + std::to_string(rows) + " rows, " +
               std::to_string(expected) + " expected");
  }
}

int32_t LoadInt32(const uint8_t* p) {
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                              static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}

// Settings records become rows when their Set_num (at offset 8) lies from 0 to 2000.
int64_t SettingRows(const uint8_t* data, size_t size, int64_t recordBytes) {
  int64_t rows = 0;
  for (size_t at = 0; at + recordBytes <= size; at += recordBytes) {
    const int32_t setNum = LoadInt32(data + at + 8);
    if (setNum >= 0 && setNum <= 2000) ++rows;
  }
  return rows;
}

// The stored params rows against the stream of the scan: one row per record, in file order,
// the time as the table's text, every value the same real.
void CheckStream(sql::Connection& c, const ParamsStream& stream, const uint8_t* data) {
  sql::Statement rows = c.Prepare("SELECT * FROM params");
  const size_t record = stream.RecordBytes();
  uint64_t n = 0;
  for (; rows.Step(); ++n) {
    if (n >= stream.records) fuzz::Fail("params: more rows than the scan counted");
    const uint8_t* r = data + n * record;
    const std::optional<DateTime> time = FromUnixSeconds(static_cast<uint64_t>(LoadInt32(r + 4)));
    if (rows.ColumnInt64(0) != LoadInt32(r) || !time || rows.CellText(1) != NormalisedText(*time)) {
      fuzz::Fail("params: row " + std::to_string(n) + " is not the record of that place");
    }
    for (int j = 0; j < stream.parameters; ++j) {
      const double value = stream.Value(static_cast<size_t>(j), LoadInt32(r + 24 + 4 * j));
      if (rows.ColumnType(8 + j) != SQLITE_FLOAT || rows.ColumnDouble(8 + j) != value ||
          std::signbit(rows.ColumnDouble(8 + j)) != std::signbit(value)) {
        fuzz::Fail("params: row " + std::to_string(n) + " value " + std::to_string(j) +
                   " differs from the stream's");
      }
    }
  }
  if (n != stream.records) fuzz::Fail("params: fewer rows than the scan counted");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz::QuietEnv env;
  static Velkor::Tracelog trace(env);
  const fuzz::Scratch& scratch = fuzz::Scratch::Get();
  scratch.Clear();

  Bytes in(data, size);
  const int degreeSwitch = in.U8() % 5;
  const int params = in.U8() % 17;
  const int settings = in.U8() % 17;
  const int service = in.U8() % 9;

  SqlMaster sql(trace);
  sql::Connection c(":memory:");
  sql.CreateTableParams_dictionary(c);
  sql.CreateTableSettings_dictionary(c);
  sql.CreateTableParams_service(c);
  sql.CreateTableConstants(c);
  AddDictionary(c, in, params, "params_dictionary");
  AddDictionary(c, in, settings, "settings_dictionary");
  for (int i = 1; i <= service; ++i) {
    c.Exec("INSERT INTO params_service (ID, Nicname) VALUES (" + std::to_string(i) + ", 'n')");
  }
  if (degreeSwitch != 0) {
    const char* const vals[] = {"", "0", "1", "'on'", "NULL"};
    c.Exec(std::string("INSERT INTO constants (constants, Val) VALUES ('consider_the_degree', ") +
           vals[degreeSwitch] + ")");
  }
  const int64_t paramRows = Count(c, "params_dictionary");
  const int64_t settingRows = Count(c, "settings_dictionary");

  const size_t parLength = in.U16();
  const size_t setLength = in.U16();
  const auto [par, parSize] = in.Take(parLength);
  const auto [set, setSize] = in.Take(setLength);
  const auto [err, errSize] = in.Rest();
  const std::string parhist = scratch.File("h.parhist");
  const std::string sethist = scratch.File("h.sethist");
  const std::string erhist = scratch.File("h.erhist");
  fuzz::WriteBytes(parhist, par, parSize);
  fuzz::WriteBytes(sethist, set, setSize);
  fuzz::WriteBytes(erhist, err, errSize);

  std::optional<ParamsStream> stream;
  {
    HistoryHD scan(trace);
    scan.Setup(static_cast<int32_t>(paramRows) + 6, 4);
    stream = scan.ScanParams(parhist, c);
  }

  LogConvertor convertor(trace);
  // Failures that an import passes on (Error) are its documented outcome; anything else
  // escaping, and any sanitizer report, is a finding.
  try {
    const int32_t r = convertor.ImportParhist(parhist, c);
    CheckRows(c, "parameter history", r,
              static_cast<int64_t>(parSize) / (4 * (paramRows + 6)), "params");
    if (stream) {
      if (r != 0) fuzz::Fail("the scan took a parameter history that the import refused");
      if (c.IsOpen()) CheckStream(c, *stream, par);
    }
  } catch (const Error&) {
  }
  try {
    const int32_t r = convertor.ImportSethist(sethist, c);
    CheckRows(c, "settings history", r, SettingRows(set, setSize, 4 * (settingRows + 5)),
              "settings");
  } catch (const Error&) {
  }
  try {
    if (c.IsOpen()) convertor.ImportErhist(erhist, c);
  } catch (const Error&) {
  }
  return 0;
}
