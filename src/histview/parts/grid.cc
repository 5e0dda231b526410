#include "histview/parts/grid.h"

#include <utility>

#include "common/error.h"

namespace histconv {

void Grid::SetColumnCount(int count) {
  if (count < 0) throw Error("число столбцов таблицы не может быть отрицательным");
  columns_.resize(static_cast<size_t>(count));
  for (auto& row : rows_) row.resize(columns_.size());
}

void Grid::SetRowCount(int count) {
  if (count < 0) throw Error("число строк таблицы не может быть отрицательным");
  rows_.resize(static_cast<size_t>(count), std::vector<std::string>(columns_.size()));
}

void Grid::AddRow() { rows_.emplace_back(columns_.size()); }

void Grid::CheckColumn(int index) const {
  if (index < 0 || index >= ColumnCount()) {
    throw Error("в таблице нет столбца " + std::to_string(index));
  }
}

void Grid::CheckCell(int column, int row) const {
  CheckColumn(column);
  if (row < 0 || row >= RowCount()) throw Error("в таблице нет строки " + std::to_string(row));
}

const std::string& Grid::Cell(int column, int row) const {
  CheckCell(column, row);
  return rows_[static_cast<size_t>(row)][static_cast<size_t>(column)];
}

void Grid::SetCell(int column, int row, std::string text) {
  CheckCell(column, row);
  rows_[static_cast<size_t>(row)][static_cast<size_t>(column)] = std::move(text);
}

const GridColumn& Grid::Column(int index) const {
  CheckColumn(index);
  return columns_[static_cast<size_t>(index)];
}

GridColumn& Grid::Column(int index) {
  CheckColumn(index);
  return columns_[static_cast<size_t>(index)];
}

}  // namespace histconv
