// The layout of one "object" element: which value each attribute position carries.
// Position 0 is the record time, positions 1 to S the settings snapshot (entry 4 always
// written "0"), the positions after S the parameter columns of the export statement in
// order. A name that occurs again later is written only at its last position.
#pragma once

#include <charconv>
#include <cstdint>
#include <string>
#include <vector>

#include "db/sqlite.h"
#include "export/xml_text.h"
#include "text/date_text.h"
#include "text/number_text.h"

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

  // Appends the attributes of a row (" name=\"value\"" each) in windows-1251. Row: the
  // statement at its current row, or a row read like it (ColumnType, ColumnInt64,
  // ColumnDouble, ColumnTextView).
  template <typename Row>
  void AppendAttributes(std::string& out, const Row& row) const;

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
template <typename Row>
void AppendCellValue(std::string& out, const Row& row, int column) {
  switch (row.ColumnType(column)) {
    case SQLITE_FLOAT: AppendGeneralText(out, row.ColumnDouble(column)); break;
    case SQLITE_INTEGER: {
      // Below 10^15 the plain digits are the number form; from there on, the exponent form.
      const int64_t value = row.ColumnInt64(column);
      if (value > -1000000000000000 && value < 1000000000000000) {
        char buf[24];
        auto res = std::to_chars(buf, buf + sizeof buf, value);
        out.append(buf, res.ptr);
      } else {
        AppendGeneralText(out, static_cast<double>(value));
      }
      break;
    }
    case SQLITE_NULL: break;
    default: AppendAttributeText(out, row.ColumnTextView(column)); break;
  }
}

// Appends the record time of a DTime cell as "dd.MM.yyyy HH:mm:ss"; a cell that is no
// date and time gives "01.01.0001 00:00:00".
template <typename Row>
void AppendRecordTime(std::string& out, const Row& row, int column) {
  // A time that cannot be read is the first moment of year 1.
  AppendExportText(out, ParseDateTime(row.ColumnTextView(column)).value_or(DateTime{}));
}

template <typename Row>
void ObjectLayout::AppendAttributes(std::string& out, const Row& row) const {
  for (const Slot& slot : slots_) {
    out += slot.prefix;
    switch (slot.kind) {
      case Kind::kDate: AppendRecordTime(out, row, 0); break;
      case Kind::kFixed: out += slot.fixed; break;
      case Kind::kColumn: AppendCellValue(out, row, slot.column); break;
    }
    out += '"';
  }
}

}  // namespace histconv
