#include "histview/column_file.h"

#include <cerrno>
#include <cstring>

#include "common/error.h"

namespace histconv::view {

namespace {

constexpr size_t kEntryBytes = sizeof(double) * 2;

std::string ValuesPath(const std::string& stem) { return stem + ".values"; }
std::string SummaryPath(const std::string& stem) { return stem + ".summary"; }

size_t Entries(size_t rows, int level) {
  const size_t block = SummaryBlockRows(level);
  return (rows + block - 1) / block;
}

}  // namespace

size_t SummaryBlockRows(int level) {
  size_t rows = kSummaryBlock;
  for (int l = 0; l < level; ++l) rows *= kSummaryFanout;
  return rows;
}

ColumnFileWriter::ColumnFileWriter(Env& env, std::string stem) : env_(env), stem_(std::move(stem)) {
  values_ = env_.CreateOrTruncateFile(ValuesPath(stem_));
  summary_ = env_.CreateOrTruncateFile(SummaryPath(stem_));
  if (!values_ || !summary_) {
    throw Error("не удалось создать файл во временной папке просмотра " + stem_ + ": " +
                std::strerror(errno));
  }
}

void ColumnFileWriter::Put(std::FILE* file, const void* data, size_t bytes) {
  if (std::fwrite(data, 1, bytes, file) != bytes) {
    throw Error("не удалось записать файл во временной папке просмотра " + stem_ + ": " +
                std::strerror(errno));
  }
}

void ColumnFileWriter::Add(double value) {
  open_[0].Add(value);
  Put(values_.get(), &value, sizeof value);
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
                  std::strerror(errno));
    }
  }
  return rows_;
}

ColumnFile::~ColumnFile() {
  // Nobody reads the files any more: every reader holds the column while it reads.
  env_.RemoveFile(ValuesPath(stem_));
  env_.RemoveFile(SummaryPath(stem_));
}

uint64_t ColumnFileBytes(size_t rows) {
  uint64_t entries = 0;
  for (int level = 0; level < kSummaryLevels; ++level) entries += Entries(rows, level);
  return rows * sizeof(double) + entries * kEntryBytes;
}

ColumnReader::ColumnReader(std::shared_ptr<const ColumnFile> column) : column_(std::move(column)) {
  Env& env = column_->env();
  values_ = env.OpenFileForRead(ValuesPath(column_->Stem()));
  summary_ = env.OpenFileForRead(SummaryPath(column_->Stem()));
  if (!values_ || !summary_) {
    throw Error("не удалось открыть файл во временной папке просмотра " + column_->Stem() + ": " +
                std::strerror(errno));
  }
  uint64_t offset = 0;
  for (int level = 0; level < kSummaryLevels; ++level) {
    levelOffset_[level] = offset;
    offset += Entries(column_->Rows(), level) * kEntryBytes;
  }
}

void ColumnReader::Read(std::FILE* file, uint64_t offset, void* data, size_t bytes) {
  uint64_t& at = file == values_.get() ? valuesAt_ : summaryAt_;
  // Reads that follow one another need no seek, and keep the file's buffer.
  if (at != offset && !column_->env().SeekFile(file, offset)) {
    at = UINT64_MAX;
    throw Error("не удалось прочитать файл во временной папке просмотра " + column_->Stem());
  }
  if (std::fread(data, 1, bytes, file) != bytes) {
    at = UINT64_MAX;
    throw Error("не удалось прочитать файл во временной папке просмотра " + column_->Stem());
  }
  at = offset + bytes;
}

std::vector<double> ColumnReader::Values(size_t begin, size_t end) {
  std::vector<double> out(end > begin ? end - begin : 0);
  if (!out.empty()) Read(values_.get(), begin * sizeof(double), out.data(), out.size() * sizeof(double));
  return out;
}

void ColumnReader::AddValues(size_t begin, size_t end, Extremes& out) {
  if (end <= begin) return;
  buffer_.resize(end - begin);
  Read(values_.get(), begin * sizeof(double), buffer_.data(), buffer_.size() * sizeof(double));
  for (double v : buffer_) out.Add(v);
}

void ColumnReader::AddBlocks(int level, size_t first, size_t last, Extremes& out) {
  auto add = [&](size_t a, size_t b) {
    if (b <= a) return;
    entries_.resize(b - a);
    Read(summary_.get(), levelOffset_[level] + a * kEntryBytes, entries_.data(),
         entries_.size() * kEntryBytes);
    for (const Extremes& e : entries_) out.Add(e);
  };
  if (level + 1 < kSummaryLevels) {
    const size_t up = (first + kSummaryFanout - 1) / kSummaryFanout;
    const size_t down = last / kSummaryFanout;
    if (up < down) {
      add(first, up * kSummaryFanout);
      AddBlocks(level + 1, up, down, out);
      add(down * kSummaryFanout, last);
      return;
    }
  }
  add(first, last);
}

Extremes ColumnReader::Range(size_t begin, size_t end) {
  Extremes out;
  const size_t first = (begin + kSummaryBlock - 1) / kSummaryBlock;
  const size_t last = end / kSummaryBlock;
  if (first >= last) {
    AddValues(begin, end, out);
    return out;
  }
  AddValues(begin, first * kSummaryBlock, out);
  AddBlocks(0, first, last, out);
  AddValues(last * kSummaryBlock, end, out);
  return out;
}

}  // namespace histconv::view
