#include "histview/store/column_cache.h"

#include "histview/store/cells.h"
#include "histview/store/column_reader.h"
#include "histview/store/request_deadline.h"
#include "histview/store/tables.h"

namespace histconv::view {

namespace {

std::string Key(const std::string& table, int64_t id) { return table + ":" + std::to_string(id); }

}  // namespace

void ReadIndexedRows(sql::Connection& db, const std::string& table, const std::string& columns,
                     const TimeIndex& index, size_t begin, size_t end,
                     const std::function<void(size_t, const sql::Statement&)>& row) {
  if (begin >= end) return;
  // The row ids a slice at a time: the index may be far longer than memory should hold.
  constexpr size_t kSlice = 1 << 16;
  std::vector<int64_t> slice;
  size_t sliceBegin = 0;
  auto rowid = [&](size_t i) {
    if (i < sliceBegin || i >= sliceBegin + slice.size()) {
      sliceBegin = i;
      slice = index.Rowids(i, std::min(end, i + kSlice));
    }
    return slice[i - sliceBegin];
  };
  sql::Statement s = db.Prepare("SELECT rowid, " + columns + " FROM " + table +
                                " WHERE rowid BETWEEN ? AND ? ORDER BY rowid;");
  // A run ends where its row ids jump further than this: the rows between them are stepped
  // over, and a clock set back interleaves the row ids of two periods, whose runs would
  // otherwise step over a whole period each.
  constexpr uint64_t kMaxJump = 64;
  size_t run = begin;
  while (run < end) {
    // A run of positions whose row ids ascend: one range of row ids.
    const int64_t first = rowid(run);
    int64_t lastRowid = first;
    size_t runEnd = run + 1;
    while (runEnd < end) {
      const int64_t r = rowid(runEnd);
      const uint64_t jump = static_cast<uint64_t>(r) - static_cast<uint64_t>(lastRowid);
      if (r <= lastRowid || jump > kMaxJump) break;
      lastRowid = r;
      ++runEnd;
    }
    s.Reset();
    s.BindInt64(1, first);
    s.BindInt64(2, lastRowid);
    size_t next = run;
    while (s.Step()) {
      // Rows without a readable time, or of another place in time, lie between the run's
      // row ids but not in it.
      const int64_t r = s.ColumnInt64(0);
      while (next < runEnd && rowid(next) < r) ++next;
      if (next >= runEnd) break;
      if (rowid(next) != r) continue;
      row(next, s);
      ++next;
    }
    run = runEnd;
  }
}

size_t ColumnCache::Size() {
  std::lock_guard lock(cacheMutex_);
  return cache_.size();
}

void ColumnCache::Clear() {
  std::lock_guard lock(cacheMutex_);
  cache_.clear();
}

std::string ColumnCache::NewStem(const std::string& table, int64_t id) {
  std::lock_guard lock(cacheMutex_);
  return folder_ + table + "_" + std::to_string(id) + "_" + std::to_string(++serial_);
}

void ColumnCache::Keep(const std::string& table, int64_t id,
                       std::shared_ptr<const ColumnFile> column) {
  std::lock_guard lock(cacheMutex_);
  cache_[Key(table, id)] = Entry{std::move(column), ++useClock_};
  Trim();
}

std::vector<std::shared_ptr<const ColumnFile>> ColumnCache::Lookup(
    const std::string& table, const std::vector<int64_t>& ids) {
  std::vector<std::shared_ptr<const ColumnFile>> out(ids.size());
  std::lock_guard lock(cacheMutex_);
  ++useClock_;
  for (size_t k = 0; k < ids.size(); ++k) {
    auto it = cache_.find(Key(table, ids[k]));
    if (it == cache_.end()) continue;
    it->second.lastUse = useClock_;
    out[k] = it->second.column;
  }
  return out;
}

std::vector<std::vector<double>> ColumnCache::ReadWindow(
    const std::string& table, const TimeIndex& index, const std::vector<int64_t>& ids,
    const std::vector<std::shared_ptr<const ColumnFile>>& loaded, size_t begin,
    size_t end) const {
  std::vector<std::vector<double>> out(ids.size());
  std::vector<size_t> read;   // the columns to read from the table
  for (size_t k = 0; k < ids.size(); ++k) {
    if (loaded[k]) {
      out[k] = ColumnReader(loaded[k]).Values(begin, end);
    } else {
      out[k].assign(end > begin ? end - begin : 0, kNaN);
      read.push_back(k);
    }
  }
  if (read.empty() || begin >= end) return out;
  std::string columns;
  for (size_t k : read) columns += (columns.empty() ? "" : ", ") + ColumnName(ids[k]);
  sql::Connection db = OpenHistory(dbPath_, sql::Connection::Access::kScan);
  DeadlineTicker deadline;
  ReadIndexedRows(db, table, columns, index, begin, end, [&](size_t at, const sql::Statement& s) {
    deadline.Tick();
    for (size_t m = 0; m < read.size(); ++m) {
      out[read[m]][at - begin] = CellNumber(s, static_cast<int>(m) + 1);
    }
  });
  return out;
}

std::vector<std::shared_ptr<const ColumnFile>> ColumnCache::Columns(
    const std::string& table, const TimeIndex& index, const std::vector<int64_t>& ids,
    const std::function<void(size_t rows)>& rowsWritten) {
  std::vector<std::shared_ptr<const ColumnFile>> out(ids.size());
  std::vector<size_t> missing;
  auto lookup = [&] {
    missing.clear();
    std::lock_guard lock(cacheMutex_);
    ++useClock_;
    for (size_t k = 0; k < ids.size(); ++k) {
      auto it = cache_.find(Key(table, ids[k]));
      if (it != cache_.end()) {
        it->second.lastUse = useClock_;
        out[k] = it->second.column;
      } else {
        missing.push_back(k);
      }
    }
  };
  lookup();
  if (missing.empty()) return out;
  std::lock_guard load(loadMutex_);
  lookup();   // another request may have written them meanwhile
  if (missing.empty()) return out;

  // One pass over the table for every missing column, written in time order. The files
  // are owned from the start, so that a failed pass leaves none behind.
  std::vector<std::shared_ptr<const ColumnFile>> files;
  std::vector<std::unique_ptr<ColumnFileWriter>> writers;
  std::string columns;
  for (size_t k : missing) {
    const std::string stem = NewStem(table, ids[k]);
    files.push_back(std::make_shared<const ColumnFile>(env_, stem, index.size()));
    writers.push_back(std::make_unique<ColumnFileWriter>(env_, stem));
    columns += (columns.empty() ? "" : ", ") + ColumnName(ids[k]);
  }
  sql::Connection db = OpenHistory(dbPath_, sql::Connection::Access::kScan);
  size_t next = 0;
  // No deadline here: a whole column is written once and then serves every later request,
  // so a pass given up at a request's deadline would only be begun again by the next one,
  // and a history too long to read within it could never be drawn. The requests wait for
  // it behind histview/store/column_loader.h.
  constexpr size_t kTellEvery = 4096;
  ReadIndexedRows(db, table, columns, index, 0, index.size(),
                  [&](size_t at, const sql::Statement& s) {
                    // The index holds only rows the table has: every position comes once.
                    for (; next < at; ++next) {
                      for (auto& w : writers) w->Add(kNaN);
                    }
                    for (size_t m = 0; m < writers.size(); ++m) {
                      writers[m]->Add(CellNumber(s, static_cast<int>(m) + 1));
                    }
                    ++next;
                    if (rowsWritten && next % kTellEvery == 0) rowsWritten(next);
                  });
  for (; next < index.size(); ++next) {
    for (auto& w : writers) w->Add(kNaN);
  }
  for (auto& w : writers) w->Finish();
  {
    std::lock_guard lock(cacheMutex_);
    ++useClock_;
    for (size_t m = 0; m < missing.size(); ++m) {
      cache_[Key(table, ids[missing[m]])] = Entry{files[m], useClock_};
      out[missing[m]] = files[m];
    }
    Trim();
  }
  return out;
}

void ColumnCache::Trim() {
  // Least recently used columns go first; the ones just used stay even over the budget.
  // A column a request still reads goes when that request lets go of it.
  uint64_t total = 0;
  for (const auto& [key, e] : cache_) total += e.column->Bytes();
  while (total > budget_) {
    auto oldest = cache_.end();
    for (auto it = cache_.begin(); it != cache_.end(); ++it) {
      if (it->second.lastUse == useClock_) continue;
      if (oldest == cache_.end() || it->second.lastUse < oldest->second.lastUse) oldest = it;
    }
    if (oldest == cache_.end()) break;
    total -= oldest->second.column->Bytes();
    cache_.erase(oldest);
  }
}

}  // namespace histconv::view
