#include "histview/column_cache.h"

#include <unordered_map>

#include "histview/cells.h"
#include "histview/request_deadline.h"
#include "histview/tables.h"

namespace histconv::view {

namespace {

std::string Key(const std::string& table, int64_t id) { return table + ":" + std::to_string(id); }

}  // namespace

size_t ColumnCache::Size() {
  std::lock_guard lock(cacheMutex_);
  return cache_.size();
}

void ColumnCache::Preload(const std::string& table, int64_t id, std::vector<double> values) {
  auto column = std::make_shared<Column>();
  column->values = std::move(values);
  std::lock_guard lock(cacheMutex_);
  cache_[Key(table, id)] = std::move(column);
}

std::vector<std::shared_ptr<const Column>> ColumnCache::Lookup(const std::string& table,
                                                               const std::vector<int64_t>& ids) {
  std::vector<std::shared_ptr<const Column>> out(ids.size());
  std::lock_guard lock(cacheMutex_);
  ++useClock_;
  for (size_t k = 0; k < ids.size(); ++k) {
    auto it = cache_.find(Key(table, ids[k]));
    if (it == cache_.end()) continue;
    it->second->lastUse = useClock_;
    out[k] = it->second;
  }
  return out;
}

std::vector<std::vector<double>> ColumnCache::ReadWindow(
    const std::string& table, const TimeIndex& index, const std::vector<int64_t>& ids,
    const std::vector<std::shared_ptr<const Column>>& loaded, size_t begin, size_t end) const {
  std::vector<std::vector<double>> out(ids.size());
  std::vector<size_t> read;   // the columns to read (not in memory)
  for (size_t k = 0; k < ids.size(); ++k) {
    if (loaded[k]) {
      out[k].assign(loaded[k]->values.begin() + static_cast<std::ptrdiff_t>(begin),
                    loaded[k]->values.begin() + static_cast<std::ptrdiff_t>(end));
    } else {
      out[k].assign(end - begin, kNaN);
      read.push_back(k);
    }
  }
  if (read.empty() || begin >= end) return out;
  std::string sql = "SELECT rowid";
  for (size_t k : read) sql += ", " + ColumnName(ids[k]);
  sql += " FROM " + table + " WHERE rowid BETWEEN ? AND ? ORDER BY rowid;";
  sql::Connection db = OpenHistory(dbPath_, sql::Connection::Access::kScan);
  sql::Statement s = db.Prepare(sql);
  s.BindInt64(1, index.rowids[begin]);
  s.BindInt64(2, index.rowids[end - 1]);
  size_t next = begin;
  DeadlineTicker deadline;
  while (s.Step()) {
    deadline.Tick();
    // Rows without a readable time lie between the window's row ids but not in the index.
    const int64_t rowid = s.ColumnInt64(0);
    while (next < end && index.rowids[next] < rowid) ++next;
    if (next >= end || index.rowids[next] != rowid) continue;
    for (size_t m = 0; m < read.size(); ++m) {
      out[read[m]][next - begin] = CellNumber(s, static_cast<int>(m) + 1);
    }
    ++next;
  }
  return out;
}

std::vector<std::shared_ptr<const Column>> ColumnCache::Columns(const std::string& table,
                                                                const TimeIndex& index,
                                                                const std::vector<int64_t>& ids) {
  std::vector<std::shared_ptr<const Column>> out(ids.size());
  std::vector<size_t> missing;
  auto lookup = [&] {
    missing.clear();
    std::lock_guard lock(cacheMutex_);
    ++useClock_;
    for (size_t k = 0; k < ids.size(); ++k) {
      auto it = cache_.find(Key(table, ids[k]));
      if (it != cache_.end()) {
        it->second->lastUse = useClock_;
        out[k] = it->second;
      } else {
        missing.push_back(k);
      }
    }
  };
  lookup();
  if (missing.empty()) return out;
  std::lock_guard load(loadMutex_);
  lookup();   // another request may have loaded them meanwhile
  if (missing.empty()) return out;

  // One pass over the table for every missing column.
  std::string sql = "SELECT rowid";
  for (size_t k : missing) sql += ", " + ColumnName(ids[k]);
  sql += " FROM " + table + (index.rowidOrder ? " ORDER BY rowid;" : ";");
  std::vector<std::shared_ptr<Column>> loaded(missing.size());
  for (auto& c : loaded) {
    c = std::make_shared<Column>();
    c->values.assign(index.times.size(), kNaN);
  }
  std::unordered_map<int64_t, size_t> position;
  if (!index.rowidOrder) {
    position.reserve(index.rowids.size());
    for (size_t i = 0; i < index.rowids.size(); ++i) position[index.rowids[i]] = i;
  }
  sql::Connection db = OpenHistory(dbPath_, sql::Connection::Access::kScan);
  sql::Statement s = db.Prepare(sql);
  size_t next = 0;
  // No deadline here: a whole column is read once and then serves every later request, so
  // a load given up at the request's deadline would only be begun again by the next one,
  // and a history too long to read within it could never be drawn.
  while (s.Step()) {
    const int64_t rowid = s.ColumnInt64(0);
    size_t at;
    if (index.rowidOrder) {
      // Rows without a readable time are not in the index: skip them.
      while (next < index.rowids.size() && index.rowids[next] < rowid) ++next;
      if (next >= index.rowids.size() || index.rowids[next] != rowid) continue;
      at = next++;
    } else {
      auto it = position.find(rowid);
      if (it == position.end()) continue;
      at = it->second;
    }
    for (size_t k = 0; k < loaded.size(); ++k) {
      loaded[k]->values[at] = CellNumber(s, static_cast<int>(k) + 1);
    }
  }
  {
    std::lock_guard lock(cacheMutex_);
    ++useClock_;
    for (size_t m = 0; m < missing.size(); ++m) {
      loaded[m]->lastUse = useClock_;
      cache_[Key(table, ids[missing[m]])] = loaded[m];
      out[missing[m]] = loaded[m];
    }
    Trim();
  }
  return out;
}

void ColumnCache::Trim() {
  // Least recently used columns go first; the ones just used stay even over the budget
  // (requests hold their own references).
  size_t total = 0;
  for (const auto& [key, c] : cache_) total += c->values.size() * sizeof(double);
  while (total > budget_) {
    auto oldest = cache_.end();
    for (auto it = cache_.begin(); it != cache_.end(); ++it) {
      if (it->second->lastUse == useClock_) continue;
      if (oldest == cache_.end() || it->second->lastUse < oldest->second->lastUse) oldest = it;
    }
    if (oldest == cache_.end()) break;
    total -= oldest->second->values.size() * sizeof(double);
    cache_.erase(oldest);
  }
}

}  // namespace histconv::view
