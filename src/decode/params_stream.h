// A parameter history read straight from its file instead of a params table. A plain run
// exports the history once, so it need not store the rows at all: when the scan finds that
// every record would be stored whole and in file order, the export reads the records
// themselves and gives each value the cell that the params table would have held.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "decode/stored_real.h"

namespace histconv {

struct ParamsStream {
  std::string path;                // the .parhist
  std::string database;            // the history database built beside it, without its rows
  int parameters = 0;              // values per record
  std::vector<int64_t> ids;        // the dictionary id of each value's column, in record order
  std::vector<int8_t> powers;      // per value: 0 stored as it is, k > 0 divided by 10^k
  LiteralReals mode = LiteralReals::kNearest;   // how the quotients would have been stored
  uint64_t records = 0;
  int32_t firstId = 0;
  std::vector<unsigned char> last;  // the last record's bytes (empty without records)

  size_t RecordBytes() const { return 24 + 4 * static_cast<size_t>(parameters); }

  // The REAL cell the params table would hold for value j of a record: the integer itself
  // made a real, or the quotient as SQLite stores its literal.
  double Value(size_t j, int32_t raw) const {
    const int k = powers[j];
    return k == 0 ? static_cast<double>(raw) : StoredQuotient(raw, k, mode);
  }
};

}  // namespace histconv
