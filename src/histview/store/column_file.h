// A column of a history kept in the viewer's scratch folder rather than in memory: its
// values, one double per row of the table's time index in time order ("<stem>.values"), and
// a summary of them ("<stem>.summary"): the minimum and maximum of every block of 64 rows,
// then of every 16 such blocks, and so on for six levels. A chart of a long window reads the
// extremes of a pixel's rows from a few summary entries and the few rows at its edges, so
// whole-history charts cost little reading and no memory that grows with the history.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "histview/store/series_values.h"
#include "platform/env.h"
#include "platform/stdio_file.h"

namespace histconv::view {

inline constexpr size_t kSummaryBlock = 64;    // rows of a block of the first level
inline constexpr size_t kSummaryFanout = 16;   // blocks of a level in a block of the next
inline constexpr int kSummaryLevels = 6;

// Bytes of an entry of the summary: the minimum, then the maximum (histview/store/series_values.h
// Extremes).
inline constexpr size_t kSummaryEntryBytes = sizeof(double) * 2;

// Rows of a block of a level (0: kSummaryBlock).
size_t SummaryBlockRows(int level);
// A chart's buckets span at least this many blocks of the level their bounds are moved to.
inline constexpr size_t kBlocksPerBucket = 8;
// The rows of the largest block that buckets of about `rowsPerBucket` rows span at least
// kBlocksPerBucket times; 1 when buckets are shorter than that many blocks of the first level.
// Bucket bounds moved to such block bounds (by at most half a block, a sixteenth of a bucket)
// leave each bucket's extremes to the summary alone: no row is read at its edges.
size_t SummaryAlignment(size_t rowsPerBucket);
// Entries of a level of the summary of a column of so many rows (the levels follow one
// another in the summary file, the first level first).
size_t SummaryEntries(size_t rows, int level);
// The two files of a column.
std::string ColumnValuesPath(const std::string& stem);
std::string ColumnSummaryPath(const std::string& stem);
// Bytes the two files of a column of so many rows take.
uint64_t ColumnFileBytes(size_t rows);

// Writes the two files of a column, value by value. Throws Error when they cannot be
// written (a full disk, say); the files written so far are the caller's to remove.
class ColumnFileWriter {
 public:
  ColumnFileWriter(Env& env, std::string stem);
  void Add(double value);
  // Writes what is pending and closes the files; returns the rows written.
  size_t Finish();

 private:
  // Values are written a few thousand at a time.
  static constexpr size_t kPending = 4096;
  void FlushValues();
  void Put(std::FILE* file, const void* data, size_t bytes);
  // Writes the block being filled at a level and adds it to the one above.
  void Close(int level);

  Env& env_;
  std::string stem_;
  StdioFile values_, summary_;
  size_t rows_ = 0;
  std::vector<double> pending_;
  std::array<Extremes, kSummaryLevels> open_;         // the block being filled, per level
  std::array<std::vector<Extremes>, kSummaryLevels> levels_;   // levels 1.. until Finish
};

// The files of a written column; removed when the last holder lets go of it.
class ColumnFile {
 public:
  ColumnFile(Env& env, std::string stem, size_t rows) : env_(env), stem_(std::move(stem)), rows_(rows) {}
  ~ColumnFile();
  ColumnFile(const ColumnFile&) = delete;
  ColumnFile& operator=(const ColumnFile&) = delete;

  size_t Rows() const { return rows_; }
  // The rows, once the writer has finished (the file is owned from its first byte on, so
  // that a failed writing leaves nothing behind).
  void SetRows(size_t rows) { rows_ = rows; }
  // Bytes the two files take on disk.
  uint64_t Bytes() const { return ColumnFileBytes(rows_); }
  const std::string& Stem() const { return stem_; }
  Env& env() const { return env_; }

 private:
  Env& env_;
  std::string stem_;
  size_t rows_;
};

}  // namespace histconv::view
