// A time index kept in the viewer's scratch folder: the (time, row id) entries of a table in
// time order, 16 bytes each, read a chunk at a time through a small cache of recently used
// chunks. A history of any length costs the viewer a bounded amount of memory for its index.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/env.h"
#include "platform/stdio_file.h"

namespace histconv::view {

struct IndexEntry {
  int64_t time;
  int64_t rowid;
};

class IndexFile {
 public:
  // Entries of a chunk, and chunks the cache holds (4096 x 16 bytes x 64: 4 MiB).
  static constexpr size_t kChunk = 4096;
  static constexpr size_t kCachedChunks = 64;

  // Opens a file written by IndexFileWriter; removes it when it goes. firsts: the time of
  // the first entry of every chunk. Throws Error.
  IndexFile(Env& env, std::string path, size_t size, std::vector<int64_t> firsts);
  ~IndexFile();
  IndexFile(const IndexFile&) = delete;
  IndexFile& operator=(const IndexFile&) = delete;

  size_t size() const { return size_; }
  IndexEntry At(size_t i) const;
  // The rows [begin, end) among which the first entry at or after t lies (end: none before
  // end is), from the chunks' first times: at most one chunk, so that a search over the whole
  // file reads one chunk.
  std::pair<size_t, size_t> Around(int64_t t) const;
  // The entries [begin, end), read straight from the file (for long ranges).
  std::vector<IndexEntry> Read(size_t begin, size_t end) const;

 private:
  std::shared_ptr<const std::vector<IndexEntry>> Chunk(size_t chunk) const;
  void ReadLocked(size_t begin, size_t end, IndexEntry* out) const;

  Env& env_;
  std::string path_;
  size_t size_;
  std::vector<int64_t> firsts_;   // ascending
  mutable std::mutex mutex_;
  mutable StdioFile file_;
  mutable std::map<size_t, std::pair<std::shared_ptr<const std::vector<IndexEntry>>, uint64_t>> cache_;
  mutable uint64_t clock_ = 0;
};

// Writes the entries of an index file in order. Throws Error when the file cannot be written.
class IndexFileWriter {
 public:
  IndexFileWriter(Env& env, std::string path);
  ~IndexFileWriter();
  void Add(IndexEntry entry);
  size_t size() const { return size_; }
  // Closes the file and opens it for reading.
  std::shared_ptr<const IndexFile> Finish();

 private:
  Env& env_;
  std::string path_;
  StdioFile file_;
  size_t size_ = 0;
  std::vector<int64_t> firsts_;
};

}  // namespace histconv::view
