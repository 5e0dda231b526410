// Where the pass over params puts its time index while it reads the rows: a file of the
// column cache's folder, or memory when there is no cache (small histories, tests).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "histview/store/index_file.h"
#include "histview/store/time_index.h"

namespace histconv::view {

class ColumnCache;

class IndexSink {
 public:
  // expected: the rows to expect (0: not known), room for which memory takes at once.
  IndexSink(ColumnCache* columns, size_t expected);

  void Add(IndexEntry entry);
  // The index of the entries added. Entries added out of time order are put in time order
  // first, equal times in the order added; the index then says its row ids do not ascend.
  // Throws Error when the file cannot be written.
  TimeIndex Finish(bool inOrder);
  // The index file (empty in memory); after Finish, the one the index reads.
  const std::string& Path() const { return path_; }

 private:
  void Open();
  std::vector<IndexEntry> Drain();

  ColumnCache* columns_;
  std::optional<IndexFileWriter> file_;
  std::string path_;
  std::vector<int64_t> times_, rowids_;
};

}  // namespace histconv::view
