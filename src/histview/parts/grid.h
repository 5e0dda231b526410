// A grid view model: rows and columns of cell texts, and per column a name, a header
// text, a width and whether the user may sort by it. Rows and columns count from 0.
// The viewer's form draws it; the loaders (ReadSqlite) fill it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace histconv {

struct GridColumn {
  std::string name;          // the column's programmatic name
  std::string header_text;   // the text shown above it
  uint32_t width = 100;
  bool sortable = true;
};

class Grid {
 public:
  int ColumnCount() const { return static_cast<int>(columns_.size()); }
  // Adds empty columns (and their cells in every row) or drops columns from the end.
  void SetColumnCount(int count);
  int RowCount() const { return static_cast<int>(rows_.size()); }
  // Adds empty rows or drops rows from the end.
  void SetRowCount(int count);
  void AddRow();
  void ClearRows() { rows_.clear(); }

  // Throw histconv::Error for a cell or column outside the grid.
  const std::string& Cell(int column, int row) const;
  void SetCell(int column, int row, std::string text);
  const GridColumn& Column(int index) const;
  GridColumn& Column(int index);

 private:
  void CheckColumn(int index) const;
  void CheckCell(int column, int row) const;

  std::vector<GridColumn> columns_;
  std::vector<std::vector<std::string>> rows_;   // each row holds one text per column
};

}  // namespace histconv
