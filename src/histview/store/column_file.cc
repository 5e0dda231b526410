#include "histview/store/column_file.h"

#include <cerrno>

#include "common/error.h"
#include "platform/system_error_text.h"
#include "platform/file_removal.h"

namespace histconv::view {

namespace {

constexpr size_t kEntryBytes = kSummaryEntryBytes;

}  // namespace

std::string ColumnValuesPath(const std::string& stem) { return stem + ".values"; }
std::string ColumnSummaryPath(const std::string& stem) { return stem + ".summary"; }

size_t SummaryEntries(size_t rows, int level) {
  const size_t block = SummaryBlockRows(level);
  return (rows + block - 1) / block;
}

size_t SummaryBlockRows(int level) {
  size_t rows = kSummaryBlock;
  for (int l = 0; l < level; ++l) rows *= kSummaryFanout;
  return rows;
}

size_t SummaryAlignment(size_t rowsPerBucket) {
  size_t alignment = 1;
  for (int level = 0; level < kSummaryLevels; ++level) {
    const size_t block = SummaryBlockRows(level);
    if (rowsPerBucket / kBlocksPerBucket < block) break;
    alignment = block;
  }
  return alignment;
}

ColumnFileWriter::ColumnFileWriter(Env& env, std::string stem) : env_(env), stem_(std::move(stem)) {
  try {
    values_ = env_.CreateOrTruncateFile(ColumnValuesPath(stem_));
    summary_ = env_.CreateOrTruncateFile(ColumnSummaryPath(stem_));
  } catch (const FileError& e) {
    throw Error("не удалось создать файл во временной папке просмотра " + stem_ + ": " +
                e.reason());
  }
}

void ColumnFileWriter::Put(std::FILE* file, const void* data, size_t bytes) {
  if (std::fwrite(data, 1, bytes, file) != bytes) {
    throw Error("не удалось записать файл во временной папке просмотра " + stem_ + ": " +
                ErrnoText(errno));
  }
}

void ColumnFileWriter::FlushValues() {
  Put(values_.get(), pending_.data(), pending_.size() * sizeof(double));
  pending_.clear();
}

void ColumnFileWriter::Add(double value) {
  open_[0].Add(value);
  pending_.push_back(value);
  if (pending_.size() == kPending) FlushValues();
  ++rows_;
  if (rows_ % kSummaryBlock != 0) return;
  // A block of the first level is complete, and with it maybe blocks of the levels above.
  for (int level = 0; level < kSummaryLevels; ++level) {
    if (rows_ % SummaryBlockRows(level) != 0) break;
    Close(level);
    open_[level] = Extremes{};
  }
}

void ColumnFileWriter::Close(int level) {
  const Extremes done = open_[level];
  if (level == 0) {
    Put(summary_.get(), &done, kEntryBytes);
  } else {
    levels_[level].push_back(done);
  }
  if (level + 1 < kSummaryLevels) open_[level + 1].Add(done);
}

size_t ColumnFileWriter::Finish() {
  FlushValues();
  // The last block of each level, when it is short.
  for (int level = 0; level < kSummaryLevels; ++level) {
    if (rows_ % SummaryBlockRows(level) != 0) Close(level);
  }
  for (int level = 1; level < kSummaryLevels; ++level) {
    if (!levels_[level].empty()) {
      Put(summary_.get(), levels_[level].data(), levels_[level].size() * kEntryBytes);
    }
    levels_[level] = {};
  }
  for (StdioFile* file : {&values_, &summary_}) {
    if (std::fclose(file->release()) != 0) {
      throw Error("не удалось записать файл во временной папке просмотра " + stem_ + ": " +
                  ErrnoText(errno));
    }
  }
  return rows_;
}

ColumnFile::~ColumnFile() {
  // Nobody reads the files any more: every reader holds the column while it reads.
  RemoveFileQuietly(env_, ColumnValuesPath(stem_));
  RemoveFileQuietly(env_, ColumnSummaryPath(stem_));
}

uint64_t ColumnFileBytes(size_t rows) {
  uint64_t entries = 0;
  for (int level = 0; level < kSummaryLevels; ++level) entries += SummaryEntries(rows, level);
  return rows * sizeof(double) + entries * kEntryBytes;
}

}  // namespace histconv::view
