// A binary history file that could not be read whole: missing, rejected, or decoded only
// up to a record. The conversion still exports what was stored, and says what was not.
#pragma once

#include <cstdint>
#include <string>

namespace histconv {

struct HistoryDamage {
  std::string file;          // path of the history file
  std::string table;         // the table it fills: "params" or "settings"
  bool missing = false;      // no such file
  bool empty = false;        // a file of no bytes, taken for a missing one
  int64_t records = 0;       // whole records the file holds
  int64_t extra_bytes = 0;   // bytes after the last whole record
  int64_t stored = 0;        // rows the table holds after the import
  std::string reason;        // why the rest was not stored

  // One line for the user: the file's name, what it holds, what was stored and why the
  // rest was not.
  std::string Line() const;
};

}  // namespace histconv
