#include "histview/index_file.h"

#include <cerrno>
#include <cstring>
#include <algorithm>

#include "common/error.h"

namespace histconv::view {

namespace {

[[noreturn]] void Fail(const std::string& what, const std::string& path) {
  throw Error("не удалось " + what + " файл во временной папке просмотра " + path + ": " +
              std::strerror(errno));
}

}  // namespace

IndexFile::IndexFile(Env& env, std::string path, size_t size, std::vector<int64_t> firsts)
    : env_(env), path_(std::move(path)), size_(size), firsts_(std::move(firsts)) {
  file_ = env_.OpenFileForRead(path_);
  if (!file_) Fail("открыть", path_);
}

IndexFile::~IndexFile() {
  file_.reset();
  env_.RemoveFile(path_);
}

void IndexFile::ReadLocked(size_t begin, size_t end, IndexEntry* out) const {
  if (end <= begin) return;
  const size_t bytes = (end - begin) * sizeof(IndexEntry);
  if (!env_.SeekFile(file_.get(), begin * sizeof(IndexEntry)) ||
      std::fread(out, 1, bytes, file_.get()) != bytes) {
    Fail("прочитать", path_);
  }
}

std::shared_ptr<const std::vector<IndexEntry>> IndexFile::Chunk(size_t chunk) const {
  std::lock_guard lock(mutex_);
  ++clock_;
  auto it = cache_.find(chunk);
  if (it != cache_.end()) {
    it->second.second = clock_;
    return it->second.first;
  }
  const size_t begin = chunk * kChunk;
  auto entries = std::make_shared<std::vector<IndexEntry>>(std::min(size_, begin + kChunk) - begin);
  ReadLocked(begin, begin + entries->size(), entries->data());
  if (cache_.size() >= kCachedChunks) {
    auto oldest = cache_.begin();
    for (auto c = cache_.begin(); c != cache_.end(); ++c) {
      if (c->second.second < oldest->second.second) oldest = c;
    }
    cache_.erase(oldest);
  }
  cache_[chunk] = {entries, clock_};
  return entries;
}

std::pair<size_t, size_t> IndexFile::Around(int64_t t) const {
  // Chunks that begin before t: the entry lies in the last of them, or begins the next.
  const size_t before =
      static_cast<size_t>(std::lower_bound(firsts_.begin(), firsts_.end(), t) - firsts_.begin());
  if (before == 0) return {0, 0};
  return {(before - 1) * kChunk, std::min(size_, before * kChunk)};
}

IndexEntry IndexFile::At(size_t i) const { return (*Chunk(i / kChunk))[i % kChunk]; }

std::vector<IndexEntry> IndexFile::Read(size_t begin, size_t end) const {
  std::vector<IndexEntry> out(end > begin ? end - begin : 0);
  std::lock_guard lock(mutex_);
  ReadLocked(begin, end, out.data());
  return out;
}

IndexFileWriter::IndexFileWriter(Env& env, std::string path) : env_(env), path_(std::move(path)) {
  file_ = env_.CreateOrTruncateFile(path_);
  if (!file_) Fail("создать", path_);
}

IndexFileWriter::~IndexFileWriter() {
  // Unfinished (a failed pass): the file goes.
  if (file_) {
    file_.reset();
    env_.RemoveFile(path_);
  }
}

void IndexFileWriter::Add(IndexEntry entry) {
  if (size_ % IndexFile::kChunk == 0) firsts_.push_back(entry.time);
  if (std::fwrite(&entry, sizeof entry, 1, file_.get()) != 1) Fail("записать", path_);
  ++size_;
}

std::shared_ptr<const IndexFile> IndexFileWriter::Finish() {
  if (std::fclose(file_.release()) != 0) Fail("записать", path_);
  return std::make_shared<const IndexFile>(env_, path_, size_, std::move(firsts_));
}

}  // namespace histconv::view
