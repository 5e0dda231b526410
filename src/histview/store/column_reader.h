// One request's reading of a column file (histview/store/column_file.h). A chart asks for the
// extremes of all its buckets at once; the reader works out every piece of the two files
// those need (the rows at the buckets' edges and the summary entries between them), joins
// pieces that lie close together into one read, and reads each file once from its start to
// its end, so that a chart of a long history costs a few hundred ordered reads rather than
// thousands of small ones in no order.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "histview/store/column_file.h"
#include "histview/store/series_values.h"
#include "platform/stdio_file.h"

namespace histconv::view {

class ColumnReader : public SeriesValues {
 public:
  // Pieces of a file less than this apart are read as one; a read joins pieces up to
  // kMaxRead bytes (a single piece may be longer).
  static constexpr uint64_t kJoinGap = 4096;
  static constexpr uint64_t kMaxRead = 256 * 1024;

  // Throws Error when the files cannot be opened (and, later, read).
  explicit ColumnReader(std::shared_ptr<const ColumnFile> column);
  std::vector<double> Values(size_t begin, size_t end) override;
  Extremes Range(size_t begin, size_t end) override;
  std::vector<Extremes> Ranges(const std::vector<size_t>& edges) override;

  // The reads the last Ranges made (for tests and benchmarks).
  size_t LastReads() const { return lastReads_; }

 private:
  enum Part : size_t { kValues, kSummary, kParts };
  // Bytes of one file that add to the extremes of one bucket (a chart has a few thousand
  // buckets; a piece is a few rows or summary entries).
  struct Piece {
    uint64_t offset;
    uint32_t bytes;
    uint32_t bucket;
  };
  using Pieces = std::array<std::vector<Piece>, kParts>;
  // The pieces of the rows [begin, end): the rows up to the first whole block, the summary
  // entries of the whole blocks, the rows after the last.
  void PlanRange(size_t begin, size_t end, uint32_t bucket, Pieces& out) const;
  // The pieces of the blocks [first, last) of a level, from the levels above for what lies
  // on their block bounds.
  void PlanBlocks(int level, size_t first, size_t last, uint32_t bucket, Pieces& out) const;
  // Reads the pieces of a file in ascending order, adding each to its bucket.
  void ReadPieces(Part part, std::vector<Piece>& pieces, std::vector<Extremes>& out);
  void Read(Part part, uint64_t offset, void* data, size_t bytes);

  std::shared_ptr<const ColumnFile> column_;
  StdioFile values_, summary_;
  std::array<uint64_t, kParts> at_{};   // where the next read of each file begins
  std::array<uint64_t, kSummaryLevels> levelOffset_{};   // first entry of each level
  std::vector<double> buffer_;
  size_t lastReads_ = 0;
};

}  // namespace histconv::view
