#include "histview/store/index_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <functional>
#include <optional>
#include <random>
#include <string>

#include "common/error.h"
#include "support/file_bytes.h"
#include "support/test_env.h"

namespace histconv::view {
namespace {

constexpr size_t kChunk = IndexFile::kChunk;

struct Layout {
  const char* name;
  size_t size;
  size_t maxFirsts;   // the first times held in memory at most
  size_t equalRun;    // every so many entries, a run of this many equal times (0: none)
};

// Times with gaps, equal neighbours and, in some layouts, runs of one time longer than a
// chunk, so that the entry searched for lies chunks before the chunk whose first time is it.
std::vector<IndexEntry> MakeEntries(const Layout& l) {
  std::mt19937 rng(static_cast<unsigned>(l.size));
  std::vector<IndexEntry> out;
  int64_t t = 5000;
  for (size_t i = 0; i < l.size; ++i) {
    const bool inRun = l.equalRun != 0 && (i / l.equalRun) % 3 == 1;
    if (!inRun) t += (rng() % 4 == 0) ? 0 : 1 + static_cast<int64_t>(rng() % 50);
    out.push_back({t, static_cast<int64_t>(i * 3 + 1)});
  }
  return out;
}

size_t MemoryLowerBound(const std::vector<IndexEntry>& e, int64_t t, size_t lo, size_t hi) {
  return static_cast<size_t>(
      std::lower_bound(e.begin() + static_cast<std::ptrdiff_t>(lo),
                       e.begin() + static_cast<std::ptrdiff_t>(hi), t,
                       [](const IndexEntry& a, int64_t v) { return a.time < v; }) -
      e.begin());
}

// The index in a file answers as the same entries in memory: every entry, slices, and
// searches within any range of rows for times before, at, between and after the entries,
// at chunk bounds and inside chunks; each search reads at most one chunk; the first times
// held in memory stay within their cap (the chunks grow beyond it).
TEST(ViewerIndexFile, AnswersAsTheEntriesInMemory) {
  const std::vector<Layout> layouts = {
      {"empty", 0, IndexFile::kMaxFirsts, 0},
      {"one entry", 1, IndexFile::kMaxFirsts, 0},
      {"a chunk but one", kChunk - 1, IndexFile::kMaxFirsts, 0},
      {"one chunk", kChunk, IndexFile::kMaxFirsts, 0},
      {"one chunk and one", kChunk + 1, IndexFile::kMaxFirsts, 0},
      {"many chunks", kChunk * 37 + 101, IndexFile::kMaxFirsts, 0},
      {"runs longer than a chunk", kChunk * 29 + 7, IndexFile::kMaxFirsts, kChunk * 2 + 3},
      {"at the cap", kChunk * 8, 8, 0},
      {"just over the cap", kChunk * 8 + 1, 8, 0},
      {"far over the cap", kChunk * 61 + 5, 4, 300},
      {"a cap of one", kChunk * 5 + 9, 1, 0},
  };
  histconv::testing::TempDir dir;
  for (const Layout& l : layouts) {
    SCOPED_TRACE(l.name);
    const std::vector<IndexEntry> entries = MakeEntries(l);
    IndexFileWriter writer(Env::Default(), dir.File(l.name), l.maxFirsts);
    for (const IndexEntry& e : entries) writer.Add(e);
    const std::shared_ptr<const IndexFile> file = writer.Finish();
    const size_t n = entries.size();
    ASSERT_EQ(file->size(), n);
    // Chunks of kChunk entries, doubled as often as the cap asks and no more.
    const size_t chunk = file->ChunkEntries();
    EXPECT_LE(file->Firsts(), l.maxFirsts);
    EXPECT_EQ(file->Firsts(), (n + chunk - 1) / chunk);
    EXPECT_EQ(chunk % kChunk, 0u);
    EXPECT_EQ(chunk & (chunk - 1), 0u) << chunk;
    if (chunk > kChunk) {
      EXPECT_GT((n + chunk / 2 - 1) / (chunk / 2), l.maxFirsts);
    }

    for (size_t i = 0; i < n; ++i) {
      const IndexEntry e = file->At(i);
      ASSERT_TRUE(e.time == entries[i].time && e.rowid == entries[i].rowid) << i;
    }
    for (const auto& [b, e] : std::vector<std::pair<size_t, size_t>>{
             {0, n}, {n / 3, n / 2}, {n, n}, {n > 0 ? n - 1 : 0, n}}) {
      const std::vector<IndexEntry> got = file->Read(b, e);
      ASSERT_EQ(got.size(), e - b);
      for (size_t i = b; i < e; ++i) ASSERT_EQ(got[i - b].rowid, entries[i].rowid);
    }

    // Times: every entry's, one before and after, and beyond both ends; rows: chunk bounds
    // and their neighbours, and random rows.
    std::vector<int64_t> times = {INT64_MIN, 0, INT64_MAX};
    for (const IndexEntry& e : entries) {
      times.insert(times.end(), {e.time - 1, e.time, e.time + 1});
    }
    std::vector<size_t> rows = {0, n};
    for (size_t c = 0; c <= n; c += chunk) {
      for (size_t r : {c - 1, c, c + 1}) {
        if (r <= n) rows.push_back(r);
      }
    }
    std::mt19937 rng(7);
    for (int k = 0; k < 50; ++k) rows.push_back(rng() % (n + 1));
    for (int k = 0; k < 4000; ++k) {
      const int64_t t = times[rng() % times.size()];
      size_t lo = rows[rng() % rows.size()], hi = rows[rng() % rows.size()];
      if (lo > hi) std::swap(lo, hi);
      const uint64_t readsBefore = file->ChunkReads();
      ASSERT_EQ(file->LowerBound(t, lo, hi), MemoryLowerBound(entries, t, lo, hi))
          << t << " in " << lo << " .. " << hi;
      ASSERT_LE(file->ChunkReads() - readsBefore, 1u);
    }
  }
}

// The cache keeps the chunks used last: a chunk used again stays when newer ones come, the
// least recently used goes.
TEST(ViewerIndexFile, TheCacheLetsTheLeastRecentlyUsedChunkGo) {
  histconv::testing::TempDir dir;
  const size_t chunks = IndexFile::kCachedChunks + 2;
  IndexFileWriter writer(Env::Default(), dir.File("index"));
  for (size_t i = 0; i < chunks * kChunk; ++i) writer.Add({static_cast<int64_t>(i), 0});
  const std::shared_ptr<const IndexFile> file = writer.Finish();
  ASSERT_EQ(file->ChunkEntries(), kChunk);
  for (size_t c = 0; c < IndexFile::kCachedChunks; ++c) file->At(c * kChunk);   // a full cache
  EXPECT_EQ(file->ChunkReads(), IndexFile::kCachedChunks);
  file->At(5);                                        // chunk 0 used again
  file->At(IndexFile::kCachedChunks * kChunk);        // a new chunk: chunk 1 goes
  EXPECT_EQ(file->ChunkReads(), IndexFile::kCachedChunks + 1);
  file->At(kChunk - 1);
  EXPECT_EQ(file->ChunkReads(), IndexFile::kCachedChunks + 1) << "chunk 0 was let go";
  file->At(kChunk);
  EXPECT_EQ(file->ChunkReads(), IndexFile::kCachedChunks + 2) << "chunk 1 was kept";
}

// The index read back from a file that was cut or changed after it was written (the
// viewer's own scratch file): reading what was changed is damage, with a text that says so
// and what to do; the chunks it leaves alone read as written. A file written out of time
// order (the opening pass's first file of a history recorded out of order), which cannot
// be checked so, is read as it is. Found by fuzzing: a last time changed to the largest
// number overflowed the window's arithmetic.
TEST(ViewerIndexFile, AFileCutOrChangedAfterItWasWrittenIsDamage) {
  const size_t n = kChunk * 4 + 10;
  std::vector<IndexEntry> entries;
  for (size_t i = 0; i < n; ++i) entries.push_back({1000 + 10 * static_cast<int64_t>(i / 2), 0});
  std::vector<int64_t> firsts;
  for (size_t i = 0; i < n; i += kChunk) firsts.push_back(entries[i].time);
  auto bytes = [](const std::vector<IndexEntry>& e) {
    return std::string(reinterpret_cast<const char*>(e.data()), e.size() * sizeof(IndexEntry));
  };
  struct Change {
    const char* what;
    size_t at;                     // the entry changed, or the first one cut away
    std::optional<int64_t> time;   // its new time; none: the file ends before it
    size_t cutBytes = 0;           // of the entry at `at`, kept when cut
  };
  const int64_t next = entries[2 * kChunk].time;
  for (const Change& c : {Change{"cut to half", n / 2, std::nullopt},
                          Change{"cut within the last entry", n - 1, std::nullopt, 9},
                          Change{"a time before the one it follows", kChunk + 5, 1000},
                          Change{"a chunk's first time", 2 * kChunk, next + 1},
                          Change{"beyond the next chunk's first time", 2 * kChunk - 1, next + 1},
                          Change{"the last time the largest number", n - 1, INT64_MAX},
                          Change{"a time before the history", 1, INT64_MIN}}) {
    SCOPED_TRACE(c.what);
    histconv::testing::TempDir dir;
    std::vector<IndexEntry> changed = entries;
    std::string file = bytes(changed);
    if (c.time) {
      changed[c.at].time = *c.time;
      file = bytes(changed);
    } else {
      file.resize(c.at * sizeof(IndexEntry) + c.cutBytes);
    }
    histconv::testing::WriteFileBytes(dir.File("index"), file);
    const IndexFile index(Env::Default(), dir.File("index"), n, kChunk, firsts,
                          entries.back().time);
    for (auto read : std::initializer_list<std::function<void()>>{
             [&] { index.At(c.at); }, [&] { index.Read(0, n); },
             [&] { index.LowerBound(entries[c.at].time + 1, 0, n); }}) {
      try {
        read();
        ADD_FAILURE() << "read as written";
      } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("повреждён"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("откройте историю снова"), std::string::npos);
      }
    }
    const size_t untouched = c.at < kChunk ? n - 1 : 0;
    if (c.time || untouched == 0) {
      EXPECT_EQ(index.At(untouched).time, entries[untouched].time);
    }
  }

  histconv::testing::TempDir dir;
  std::vector<IndexEntry> rowOrder = entries;
  std::reverse(rowOrder.begin(), rowOrder.end());
  IndexFileWriter writer(Env::Default(), dir.File("row order"));
  for (const IndexEntry& e : rowOrder) writer.Add(e);
  const std::shared_ptr<const IndexFile> file = writer.Finish();
  const std::vector<IndexEntry> read = file->Read(0, n);
  for (size_t i = 0; i < n; ++i) ASSERT_EQ(read[i].time, rowOrder[i].time) << i;
}

}  // namespace
}  // namespace histconv::view
