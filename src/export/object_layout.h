// The layout of one "object" element: which value each attribute position carries.
// Position 0 is the record time, positions 1 to S the settings snapshot (entry 4 always
// written "0"), the positions after S the parameter columns of the export statement in
// order. A name that occurs again later is written only at its last position.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "db/sqlite.h"

namespace histconv {

class ObjectLayout {
 public:
  // names: the attribute-name list; snapshot: the settings snapshot; columns: the number
  // of columns of the export statement (DTime and the parameter columns).
  ObjectLayout(const std::vector<std::string>& names, const std::vector<int32_t>& snapshot,
               int columns);

  // Throws Error when no element can be written by this layout: an empty or unwritable
  // attribute name, or a position beyond the last parameter column.
  void Check() const;

  // Appends the attributes of the current row (" name=\"value\"" each) in windows-1251.
  void AppendAttributes(std::string& out, const sql::Statement& row) const;

 private:
  enum class Kind { kDate, kFixed, kColumn };
  struct Slot {
    Kind kind;
    std::string prefix;   // " name=\"" in windows-1251
    std::string fixed;    // kFixed: the value
    int column = 0;       // kColumn: the statement column
  };
  std::vector<Slot> slots_;
  std::string error_;
};

// Appends the export text of a parameter cell: a real in the general form with at most
// 15 significant digits, an integer in decimal, a text as it is, an empty cell as nothing.
void AppendCellValue(std::string& out, const sql::Statement& row, int column);

// Appends the record time of a DTime cell as "dd.MM.yyyy HH:mm:ss"; a cell that is no
// date and time gives "01.01.0001 00:00:00".
void AppendRecordTime(std::string& out, const sql::Statement& row, int column);

}  // namespace histconv
