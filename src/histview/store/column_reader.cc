#include "histview/store/column_reader.h"

#include <algorithm>
#include <cerrno>

#include "common/error.h"
#include "platform/system_error_text.h"

namespace histconv::view {

ColumnReader::ColumnReader(std::shared_ptr<const ColumnFile> column) : column_(std::move(column)) {
  Env& env = column_->env();
  try {
    values_ = env.OpenFileForRead(ColumnValuesPath(column_->Stem()));
    summary_ = env.OpenFileForRead(ColumnSummaryPath(column_->Stem()));
  } catch (const FileError& e) {
    throw Error("не удалось открыть файл во временной папке просмотра " + column_->Stem() + ": " +
                e.reason());
  }
  uint64_t offset = 0;
  for (int level = 0; level < kSummaryLevels; ++level) {
    levelOffset_[level] = offset;
    offset += SummaryEntries(column_->Rows(), level) * kSummaryEntryBytes;
  }
}

void ColumnReader::Read(Part part, uint64_t offset, void* data, size_t bytes) {
  std::FILE* file = part == kValues ? values_.get() : summary_.get();
  uint64_t& at = at_[part];
  // Reads that follow one another need no seek, and keep the file's buffer.
  if (at != offset) {
    try {
      column_->env().SeekFile(file, offset);
    } catch (const FileError&) {
      at = UINT64_MAX;
      throw Error("не удалось прочитать файл во временной папке просмотра " + column_->Stem());
    }
  }
  if (std::fread(data, 1, bytes, file) != bytes) {
    at = UINT64_MAX;
    throw Error("не удалось прочитать файл во временной папке просмотра " + column_->Stem());
  }
  at = offset + bytes;
}

std::vector<double> ColumnReader::Values(size_t begin, size_t end) {
  std::vector<double> out(end > begin ? end - begin : 0);
  if (!out.empty()) Read(kValues, begin * sizeof(double), out.data(), out.size() * sizeof(double));
  return out;
}

void ColumnReader::PlanBlocks(int level, size_t first, size_t last, uint32_t bucket,
                              Pieces& out) const {
  auto add = [&](size_t a, size_t b) {
    if (b <= a) return;
    out[kSummary].push_back({levelOffset_[level] + a * kSummaryEntryBytes,
                             static_cast<uint32_t>((b - a) * kSummaryEntryBytes), bucket});
  };
  if (level + 1 < kSummaryLevels) {
    const size_t up = (first + kSummaryFanout - 1) / kSummaryFanout;
    const size_t down = last / kSummaryFanout;
    if (up < down) {
      add(first, up * kSummaryFanout);
      PlanBlocks(level + 1, up, down, bucket, out);
      add(down * kSummaryFanout, last);
      return;
    }
  }
  add(first, last);
}

void ColumnReader::PlanRange(size_t begin, size_t end, uint32_t bucket, Pieces& out) const {
  auto rows = [&](size_t a, size_t b) {
    if (b <= a) return;
    out[kValues].push_back(
        {a * sizeof(double), static_cast<uint32_t>((b - a) * sizeof(double)), bucket});
  };
  const size_t first = (begin + kSummaryBlock - 1) / kSummaryBlock;
  const size_t last = end / kSummaryBlock;
  if (first >= last) {
    rows(begin, end);
    return;
  }
  rows(begin, first * kSummaryBlock);
  PlanBlocks(0, first, last, bucket, out);
  rows(last * kSummaryBlock, end);
}

Extremes ColumnReader::Range(size_t begin, size_t end) {
  if (end <= begin) return {};
  return Ranges({begin, end})[0];
}

std::vector<Extremes> ColumnReader::Ranges(const std::vector<size_t>& edges) {
  lastReads_ = 0;
  if (edges.size() < 2) return {};
  std::vector<Extremes> out(edges.size() - 1);
  Pieces pieces;
  for (size_t k = 0; k + 1 < edges.size(); ++k) {
    PlanRange(edges[k], edges[k + 1], static_cast<uint32_t>(k), pieces);
  }
  for (Part part : {kValues, kSummary}) ReadPieces(part, pieces[part], out);
  buffer_ = {};   // a request holds a reader per series: none keeps its largest read
  return out;
}

void ColumnReader::ReadPieces(Part part, std::vector<Piece>& pieces, std::vector<Extremes>& out) {
  // The file from its start to its end.
  std::sort(pieces.begin(), pieces.end(),
            [](const Piece& a, const Piece& b) { return a.offset < b.offset; });
  size_t p = 0;
  while (p < pieces.size()) {
    // One read: the pieces that follow within kJoinGap of what it covers so far, while it
    // stays within kMaxRead.
    const uint64_t begin = pieces[p].offset;
    uint64_t end = begin + pieces[p].bytes;
    size_t q = p + 1;
    for (; q < pieces.size(); ++q) {
      const uint64_t pieceEnd = std::max(end, pieces[q].offset + pieces[q].bytes);
      if (pieces[q].offset >= end + kJoinGap || pieceEnd - begin > kMaxRead) break;
      end = pieceEnd;
    }
    // Offsets and lengths are whole doubles (values) or whole pairs of them (summary).
    buffer_.resize(static_cast<size_t>((end - begin) / sizeof(double)));
    Read(part, begin, buffer_.data(), static_cast<size_t>(end - begin));
    ++lastReads_;
    for (; p < q; ++p) {
      const double* at = buffer_.data() + (pieces[p].offset - begin) / sizeof(double);
      const size_t count = pieces[p].bytes / sizeof(double);
      Extremes& e = out[pieces[p].bucket];
      // A row's value, or a summary entry's minimum and maximum: every double adds alike.
      for (size_t i = 0; i < count; ++i) e.Add(at[i]);
    }
  }
}

}  // namespace histconv::view
