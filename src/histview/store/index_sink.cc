#include "histview/store/index_sink.h"

#include <algorithm>
#include <utility>

#include "histview/store/column_cache.h"

namespace histconv::view {

IndexSink::IndexSink(ColumnCache* columns, size_t expected) : columns_(columns) {
  if (columns_) {
    Open();
  } else {
    times_.reserve(expected);
    rowids_.reserve(expected);
  }
}

void IndexSink::Open() {
  path_ = columns_->NewStem("params_index", 0);
  file_.emplace(columns_->env(), path_);
}

void IndexSink::Add(IndexEntry entry) {
  if (file_) {
    file_->Add(entry);
  } else {
    times_.push_back(entry.time);
    rowids_.push_back(entry.rowid);
  }
}

std::vector<IndexEntry> IndexSink::Drain() {
  std::vector<IndexEntry> entries;
  if (file_) {
    entries = file_->Finish()->Read(0, file_->size());
    file_.reset();
  } else {
    entries.reserve(times_.size());
    for (size_t i = 0; i < times_.size(); ++i) entries.push_back({times_[i], rowids_[i]});
    times_ = {};
    rowids_ = {};
  }
  return entries;
}

TimeIndex IndexSink::Finish(bool inOrder) {
  if (inOrder) {
    if (file_) return TimeIndex(file_->Finish(), true);
    return TimeIndex(std::move(times_), std::move(rowids_), true);
  }
  // Rows recorded out of time order (a clock set back). The sorting holds the index in
  // memory for its while.
  std::vector<IndexEntry> entries = Drain();
  std::stable_sort(entries.begin(), entries.end(),
                   [](const IndexEntry& a, const IndexEntry& b) { return a.time < b.time; });
  if (columns_) Open();
  for (const IndexEntry& e : entries) Add(e);
  entries = {};
  if (file_) return TimeIndex(file_->Finish(), false);
  return TimeIndex(std::move(times_), std::move(rowids_), false);
}

}  // namespace histconv::view
