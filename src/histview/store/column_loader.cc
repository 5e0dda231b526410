#include "histview/store/column_loader.h"

#include "common/error.h"

namespace histconv::view {

namespace {

// Ends the pass under way when the loader stops.
struct Stopped {};

}  // namespace

std::shared_ptr<const ColumnFile> ColumnLoader::Written(const std::string& table,
                                                        int64_t id) const {
  auto t = written_.find(table);
  if (t == written_.end()) return nullptr;
  auto it = t->second.find(id);
  return it == t->second.end() ? nullptr : it->second;
}

bool ColumnLoader::Running(const std::string& table, int64_t id) const {
  return running_ && running_->table == table && running_->ids.count(id) != 0;
}

ColumnLoader::Result ColumnLoader::Get(const std::string& table, const TimeIndex& index,
                                       const std::vector<int64_t>& ids,
                                       std::chrono::milliseconds wait) {
  std::vector<std::shared_ptr<const ColumnFile>> columns = cache_.Lookup(table, ids);
  std::unique_lock lock(mutex_);
  // The positions still missing, filled from the passes that have ended. The last pass of
  // the table holds what it wrote; what an earlier one wrote (a pass that ended while this
  // request slept, and was followed by another before it woke) is in the cache.
  auto missing = [&] {
    std::vector<size_t> out;
    std::vector<int64_t> absent;
    for (size_t k = 0; k < ids.size(); ++k) {
      if (!columns[k]) columns[k] = Written(table, ids[k]);
      if (!columns[k]) {
        out.push_back(k);
        absent.push_back(ids[k]);
      }
    }
    if (out.empty()) return out;
    const std::vector<std::shared_ptr<const ColumnFile>> kept = cache_.Lookup(table, absent);
    std::vector<size_t> still;
    for (size_t i = 0; i < out.size(); ++i) {
      if (kept[i]) {
        columns[out[i]] = kept[i];
      } else {
        still.push_back(out[i]);
      }
    }
    return still;
  };
  auto failed = [&](const std::vector<size_t>& open) {
    for (size_t k : open) {
      if (failures_.count({table, ids[k]}) != 0) return true;
    }
    return false;
  };
  // A failure of their pass goes to this request, and is forgotten.
  auto throwFailure = [&](const std::vector<size_t>& open) {
    for (size_t k : open) {
      auto it = failures_.find({table, ids[k]});
      if (it == failures_.end()) continue;
      std::exception_ptr e = it->second;
      failures_.erase(it);
      lock.unlock();
      std::rethrow_exception(e);
    }
  };
  std::vector<size_t> open = missing();
  if (!open.empty()) {
    throwFailure(open);
    if (stopping_) throw Error("просмотр завершается: запрос больше не будет выполнен");
    for (size_t k : open) {
      if (Running(table, ids[k])) continue;
      Pass& next = waiting_[table];
      next.table = table;
      next.index = &index;
      next.ids.insert(ids[k]);
    }
    if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
    changed_.notify_all();
    // Until every column is written (by one pass or several) or one has failed.
    if (wait.count() > 0) {
      changed_.wait_for(lock, wait, [&] {
        open = missing();
        return open.empty() || failed(open);
      });
    }
    open = missing();
    throwFailure(open);
  }
  Result result;
  result.columns = std::move(columns);
  if (open.empty()) return result;
  bool behind = false;   // some wait for the pass after the one under way
  for (size_t k : open) {
    result.loading.push_back(ids[k]);
    behind = behind || !Running(table, ids[k]);
  }
  if (running_) {
    result.done = runningRows_;
    result.total = running_->index->size();
  }
  if (behind) result.total += index.size();
  return result;
}

void ColumnLoader::Run() {
  for (;;) {
    Pass pass;
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [&] { return stopping_ || !waiting_.empty(); });
      if (stopping_) return;
      pass = std::move(waiting_.begin()->second);
      waiting_.erase(waiting_.begin());
      running_ = pass;
      runningRows_ = 0;
    }
    const std::vector<int64_t> ids(pass.ids.begin(), pass.ids.end());
    std::vector<std::shared_ptr<const ColumnFile>> files;
    std::exception_ptr failed;
    try {
      files = cache_.Columns(pass.table, *pass.index, ids, [this](size_t rows) {
        if (stopping_) throw Stopped();
        runningRows_ = rows;
      });
    } catch (const Stopped&) {
      return;
    } catch (...) {
      failed = std::current_exception();
    }
    std::lock_guard lock(mutex_);
    auto& written = written_[pass.table];
    written.clear();
    for (size_t k = 0; k < ids.size(); ++k) {
      if (failed) {
        failures_[{pass.table, ids[k]}] = failed;
      } else {
        written[ids[k]] = files[k];
      }
    }
    running_.reset();
    changed_.notify_all();
  }
}

void ColumnLoader::Stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
  std::lock_guard lock(mutex_);
  written_.clear();
  waiting_.clear();
}

}  // namespace histconv::view
