// The rows of the export statement, handed to the writer one after another, either straight
// from the statement or from a second thread that steps the statement and copies the cells
// of its rows into blocks, so that SQLite decodes the next rows while the writer formats
// the ones before them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "db/sqlite.h"

namespace histconv {

// How the export reads its rows.
enum class RowReading {
  kSequential,   // on the calling thread, row by row
  kAside,        // on a second thread, in blocks
};

// The reading that suits this machine: aside when it has more than one core.
RowReading DefaultRowReading();

// The cells of some consecutive rows of a statement, copied as the writer reads them: the
// type of every cell, integers and reals as numbers, texts and blobs as bytes, and the
// first column (the record time) always as text.
class RowBlock {
  struct Cell {
    union {
      int64_t i;
      double d;
    } value;
    size_t offset;   // texts: where the bytes start in text_
    uint32_t size;   // texts: how many bytes
    int32_t type;    // SQLITE_INTEGER, SQLITE_FLOAT, SQLITE_TEXT, SQLITE_BLOB, SQLITE_NULL
  };

 public:
  // About this many bytes of cells per block (and at most as many of texts).
  static constexpr size_t kBlockBytes = size_t{512} << 10;

  explicit RowBlock(int columns);

  void Clear();
  // Whether the block should take no more rows.
  bool Full() const { return rows_ >= capacity_ || text_.size() >= kBlockBytes; }
  // Copies the current row of the statement.
  void Append(const sql::Statement& row);
  size_t size() const { return rows_; }

  // One row of the block, read like the statement's current row.
  class Row {
   public:
    int ColumnType(int index) const { return cell(index).type; }
    int64_t ColumnInt64(int index) const { return cell(index).value.i; }
    double ColumnDouble(int index) const { return cell(index).value.d; }
    std::string_view ColumnTextView(int index) const {
      const Cell& c = cell(index);
      return std::string_view(block_->text_.data() + c.offset, c.size);
    }

   private:
    friend class RowBlock;
    Row(const RowBlock* block, size_t row) : block_(block), row_(row) {}
    const Cell& cell(int index) const {
      return block_->cells_[row_ * static_cast<size_t>(block_->columns_) +
                            static_cast<size_t>(index)];
    }
    const RowBlock* block_;
    size_t row_;
  };
  Row operator[](size_t row) const { return Row(this, row); }

 private:
  int columns_;
  size_t capacity_;   // rows
  size_t rows_ = 0;
  std::vector<Cell> cells_;
  std::string text_;
};

// Steps the statement to its end on a second thread and hands every block of rows, in
// order, to consume on the calling thread. A failure of the statement is thrown here after
// every row before it was consumed, as the statement itself would throw it; a failure of
// consume stops the second thread and is passed on. When no second thread can be started,
// the statement is read on the calling thread, in the same blocks.
void ReadBlocksAside(sql::Statement& rows, const std::function<void(const RowBlock&)>& consume);

// Calls consume(row) for every row of the statement, in order; row is the statement itself
// (kSequential) or a RowBlock::Row that reads the same (kAside). Failures end the same way
// in both readings.
template <typename Consume>
void ForEachRow(sql::Statement& rows, RowReading reading, Consume&& consume) {
  if (reading == RowReading::kSequential) {
    while (rows.Step()) consume(static_cast<const sql::Statement&>(rows));
    return;
  }
  ReadBlocksAside(rows, [&consume](const RowBlock& block) {
    for (size_t r = 0; r < block.size(); ++r) consume(block[r]);
  });
}

}  // namespace histconv
