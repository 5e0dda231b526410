// The rows of the export statement, handed to the writer one after another, either straight
// from the statement or from a second thread that steps the statement and copies the cells
// of its rows into blocks, so that SQLite decodes the next rows while the writer formats
// the ones before them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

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
  // The value of a cell; its type is kept apart, in a byte, so that a row of reals takes
  // little more than its numbers.
  union Value {
    int64_t i;
    double d;
    struct {
      uint32_t offset;   // where the bytes start in text_
      uint32_t size;
    } text;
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
    int ColumnType(int index) const { return block_->types_[at(index)]; }
    int64_t ColumnInt64(int index) const { return block_->values_[at(index)].i; }
    double ColumnDouble(int index) const { return block_->values_[at(index)].d; }
    std::string_view ColumnTextView(int index) const {
      const Value& v = block_->values_[at(index)];
      return std::string_view(block_->text_.data() + v.text.offset, v.text.size);
    }

   private:
    friend class RowBlock;
    Row(const RowBlock* block, size_t row) : block_(block), row_(row) {}
    size_t at(int index) const {
      return row_ * static_cast<size_t>(block_->columns_) + static_cast<size_t>(index);
    }
    const RowBlock* block_;
    size_t row_;
  };
  Row operator[](size_t row) const { return Row(this, row); }

 private:
  int columns_;
  size_t capacity_;   // rows
  size_t rows_ = 0;
  // Left uninitialised: the reading thread touches the pages as it fills them.
  std::unique_ptr<Value[]> values_;
  std::unique_ptr<uint8_t[]> types_;   // SQLITE_INTEGER, SQLITE_FLOAT, SQLITE_TEXT, ...
  std::string text_;
};

// Steps the statement to its end on a second thread and hands every block of rows, in
// order, to consume on the calling thread. start runs on the calling thread once the second
// thread reads, before the first block is consumed: work that needs none of the rows (such
// as opening the output) overlaps the first reads. A failure of start or of consume stops
// the second thread and is passed on; a failure of the statement is thrown here after
// every row before it was consumed, as the statement itself would throw it. When no second
// thread can be started, the statement is read on the calling thread, in the same blocks.
void ReadBlocksAside(sql::Statement& rows, const std::function<void()>& start,
                     const std::function<void(const RowBlock&)>& consume);

// Calls start() and then consume(row) for every row of the statement, in order; row is the
// statement itself (kSequential) or a RowBlock::Row that reads the same (kAside). Failures
// end the same way in both readings.
template <typename Start, typename Consume>
void ForEachRow(sql::Statement& rows, RowReading reading, Start&& start, Consume&& consume) {
  if (reading == RowReading::kSequential) {
    start();
    while (rows.Step()) consume(static_cast<const sql::Statement&>(rows));
    return;
  }
  ReadBlocksAside(rows, start, [&consume](const RowBlock& block) {
    for (size_t r = 0; r < block.size(); ++r) consume(block[r]);
  });
}

}  // namespace histconv
