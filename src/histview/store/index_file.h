// A time index kept in the viewer's scratch folder: the (time, row id) entries of a table in
// time order, 16 bytes each, read a chunk at a time through a cache of recently used chunks.
// The first time of every chunk is held in memory, so that a search reads one chunk. A
// history of any length costs the viewer a bounded amount of memory for its index: beyond
// kMaxFirsts chunks, the chunks grow (twice the entries, then four times...) so that their
// first times stay within kMaxFirsts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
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
  // Entries of a chunk (4 KiB), chunks the cache holds (4 MiB, whatever the chunks' size),
  // and the first times held in memory at most (2 MiB).
  static constexpr size_t kChunk = 256;
  static constexpr size_t kCachedChunks = 1024;
  static constexpr size_t kMaxFirsts = 262'144;

  // Opens a file written by IndexFileWriter; removes it when it goes. chunk: the entries of
  // a chunk; firsts: the time of the first entry of every chunk; last: the time of the last
  // entry, given when the entries are in time order. The entries of such a file are checked
  // as they are read: in time order, each chunk from its first time to the next chunk's (or
  // the last); a file cut or changed since it was written is damage. Throws Error.
  IndexFile(Env& env, std::string path, size_t size, size_t chunk, std::vector<int64_t> firsts,
            std::optional<int64_t> last = std::nullopt);
  ~IndexFile();
  IndexFile(const IndexFile&) = delete;
  IndexFile& operator=(const IndexFile&) = delete;

  size_t size() const { return size_; }
  // Entries of a chunk.
  size_t ChunkEntries() const { return chunk_; }
  // The first times held in memory (one per chunk).
  size_t Firsts() const { return firsts_.size(); }
  IndexEntry At(size_t i) const;
  // The first entry of [lo, hi) at or after t (hi when there is none): the chunks' first
  // times tell the one chunk it lies in, so that a search reads at most one chunk.
  size_t LowerBound(int64_t t, size_t lo, size_t hi) const;
  // The entries [begin, end), read straight from the file (for long ranges).
  std::vector<IndexEntry> Read(size_t begin, size_t end) const;
  // Chunks read from the file so far (for tests and benchmarks).
  uint64_t ChunkReads() const;

 private:
  using ChunkData = std::shared_ptr<const std::vector<IndexEntry>>;
  ChunkData Chunk(size_t chunk) const;
  void ReadLocked(size_t begin, size_t end, IndexEntry* out) const;
  // Error when entries read from `begin` on are not as written.
  void Check(size_t begin, const IndexEntry* entries, size_t count) const;

  Env& env_;
  std::string path_;
  size_t size_;
  size_t chunk_;
  size_t cachedChunks_;
  std::vector<int64_t> firsts_;   // ascending
  std::optional<int64_t> last_;
  mutable std::mutex mutex_;
  mutable StdioFile file_;
  // The cached chunks, the most recently used first.
  mutable std::list<std::pair<size_t, ChunkData>> recent_;
  mutable std::unordered_map<size_t, std::list<std::pair<size_t, ChunkData>>::iterator> cache_;
  mutable uint64_t chunkReads_ = 0;
};

// Writes the entries of an index file in order. Throws Error when the file cannot be written.
class IndexFileWriter {
 public:
  // maxFirsts: the first times the index may hold in memory (tests set a small one).
  IndexFileWriter(Env& env, std::string path, size_t maxFirsts = IndexFile::kMaxFirsts);
  ~IndexFileWriter();
  void Add(IndexEntry entry);
  size_t size() const { return size_; }
  // Closes the file and opens it for reading.
  std::shared_ptr<const IndexFile> Finish();

 private:
  // Entries are written a few thousand at a time.
  static constexpr size_t kPending = 4096;
  void Flush();

  Env& env_;
  std::string path_;
  StdioFile file_;
  std::vector<IndexEntry> pending_;
  size_t size_ = 0;
  size_t maxFirsts_;
  size_t chunk_ = IndexFile::kChunk;
  std::vector<int64_t> firsts_;
  bool ordered_ = true;   // the times so far ascend
  int64_t last_ = 0;
};

}  // namespace histconv::view
