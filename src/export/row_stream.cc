#include "export/row_stream.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <optional>
#include <system_error>
#include <thread>

#include "common/bounded_queue.h"

namespace histconv {

namespace {

// Blocks in flight between the two threads: one being filled, one being written, and two
// more so that neither side waits for a short hiccup of the other.
constexpr size_t kBlocks = 4;

using BlockPtr = std::unique_ptr<RowBlock>;

}  // namespace

RowReading DefaultRowReading() {
  return std::thread::hardware_concurrency() == 1 ? RowReading::kSequential : RowReading::kAside;
}

RowBlock::RowBlock(int columns)
    : columns_(columns > 0 ? columns : 0),
      capacity_(std::max<size_t>(
          kBlockBytes / ((sizeof(Value) + sizeof(uint8_t)) * std::max(columns_, 1)), 16)) {
  values_.reset(new Value[capacity_ * static_cast<size_t>(columns_)]);
  types_.reset(new uint8_t[capacity_ * static_cast<size_t>(columns_)]);
  text_.reserve(capacity_ * 24);
}

void RowBlock::Clear() {
  rows_ = 0;
  text_.clear();
}

void RowBlock::Append(const sql::Statement& row) {
  const size_t first = rows_ * static_cast<size_t>(columns_);
  Value* cell = values_.get() + first;
  uint8_t* type = types_.get() + first;
  for (int c = 0; c < columns_; ++c, ++cell, ++type) {
    sqlite3_value* value = row.ColumnValue(c);
    *type = static_cast<uint8_t>(sqlite3_value_type(value));
    switch (c == 0 ? SQLITE_TEXT : *type) {
      case SQLITE_INTEGER: cell->i = sqlite3_value_int64(value); break;
      case SQLITE_FLOAT: cell->d = sqlite3_value_double(value); break;
      case SQLITE_NULL: break;
      default: {
        // The record time is read as text whatever its type; so are texts and blobs.
        std::string_view text = row.ColumnTextView(c);
        cell->text.offset = static_cast<uint32_t>(text_.size());
        cell->text.size = static_cast<uint32_t>(text.size());
        text_.append(text);
        break;
      }
    }
  }
  ++rows_;
}

namespace {

// Fills the block with the next rows of the statement. False when the statement has ended,
// or failed: then failure holds what it threw and the block the rows before it.
bool FillBlock(sql::Statement& rows, RowBlock& block, std::exception_ptr& failure) {
  block.Clear();
  try {
    while (!block.Full()) {
      if (!rows.Step()) return false;
      block.Append(rows);
    }
    return true;
  } catch (...) {
    failure = std::current_exception();
    return false;
  }
}

}  // namespace

void ReadBlocksAside(sql::Statement& rows, const std::function<void()>& start,
                     const std::function<void(const RowBlock&)>& consume) {
  const int columns = rows.ColumnCount();
  std::exception_ptr failure;
  BoundedQueue<BlockPtr> filled(kBlocks);
  BoundedQueue<BlockPtr> empty(kBlocks);
  for (size_t i = 0; i < kBlocks; ++i) empty.Push(std::make_unique<RowBlock>(columns));

  // The reading side: fills empty blocks from the statement and passes them on in order.
  // A failure of the statement is kept for the writing side, which throws it once it has
  // written the rows before it.
  auto read = [&rows, &filled, &empty, &failure] {
    for (bool more = true; more;) {
      std::optional<BlockPtr> block = empty.Pop();
      if (!block) break;   // the writing side stopped
      more = FillBlock(rows, **block, failure);
      if ((*block)->size() > 0 && !filled.Push(std::move(*block))) break;
    }
    filled.Close();
  };

  std::optional<std::thread> reader;
  try {
    reader.emplace(read);
  } catch (const std::system_error&) {
    // No second thread to be had: the same blocks, read and written in turn on this one.
    start();
    RowBlock block(columns);
    for (bool more = true; more;) {
      more = FillBlock(rows, block, failure);
      if (block.size() > 0) consume(block);
    }
    if (failure) std::rethrow_exception(failure);
    return;
  }
  // Whatever ends the writing side, the reading side stops and is joined before the
  // statement and the queues go.
  struct Join {
    std::optional<std::thread>& thread;
    BoundedQueue<BlockPtr>& filled;
    BoundedQueue<BlockPtr>& empty;
    ~Join() {
      if (!thread) return;
      filled.Cancel();
      empty.Cancel();
      thread->join();
    }
  } join{reader, filled, empty};

  start();
  while (std::optional<BlockPtr> block = filled.Pop()) {
    consume(**block);
    empty.Push(std::move(*block));
  }
  reader->join();
  reader.reset();
  // Read only now: the reading side has ended, and every row before the failure is written.
  if (failure) std::rethrow_exception(failure);
}

}  // namespace histconv
