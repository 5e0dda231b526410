#include "histview/store/index_file.h"

#include <algorithm>
#include <cerrno>

#include "common/error.h"
#include "platform/system_error_text.h"
#include "platform/file_removal.h"

namespace histconv::view {

namespace {

[[noreturn]] void Fail(const std::string& what, const std::string& path, int err) {
  throw Error("не удалось " + what + " файл во временной папке просмотра " + path + ": " +
              ErrnoText(err));
}

[[noreturn]] void Damaged(const std::string& path) {
  throw Error("файл во временной папке просмотра " + path +
              " повреждён (укорочен или изменён после записи): закройте просмотр и откройте "
              "историю снова");
}

}  // namespace

IndexFile::IndexFile(Env& env, std::string path, size_t size, size_t chunk,
                     std::vector<int64_t> firsts, std::optional<int64_t> last)
    : env_(env),
      path_(std::move(path)),
      size_(size),
      chunk_(std::max<size_t>(chunk, 1)),
      // The cache's memory stays the same when the chunks grow.
      cachedChunks_(std::max<size_t>(kCachedChunks * kChunk / chunk_, 16)),
      firsts_(std::move(firsts)),
      last_(last) {
  try {
    file_ = env_.OpenFileForRead(path_);
  } catch (const FileError& e) {
    Fail("открыть", path_, e.code());
  }
}

IndexFile::~IndexFile() {
  file_.reset();
  RemoveFileQuietly(env_, path_);
}

void IndexFile::ReadLocked(size_t begin, size_t end, IndexEntry* out) const {
  if (end <= begin) return;
  const size_t bytes = (end - begin) * sizeof(IndexEntry);
  try {
    env_.SeekFile(file_.get(), begin * sizeof(IndexEntry));
  } catch (const FileError& e) {
    Fail("прочитать", path_, e.code());
  }
  if (std::fread(out, 1, bytes, file_.get()) != bytes) {
    if (std::ferror(file_.get())) Fail("прочитать", path_, errno);
    Damaged(path_);
  }
  Check(begin, out, end - begin);
}

void IndexFile::Check(size_t begin, const IndexEntry* entries, size_t count) const {
  if (!last_) return;
  for (size_t i = 0; i < count; ++i) {
    const size_t at = begin + i;
    const size_t chunk = at / chunk_;
    const int64_t t = entries[i].time;
    const int64_t upper = chunk + 1 < firsts_.size() ? firsts_[chunk + 1] : *last_;
    const bool written = chunk < firsts_.size() && t >= firsts_[chunk] && t <= upper &&
                         (i == 0 || t >= entries[i - 1].time) &&
                         (at % chunk_ != 0 || t == firsts_[chunk]) &&
                         (at + 1 != size_ || t == *last_);
    if (!written) Damaged(path_);
  }
}

IndexFile::ChunkData IndexFile::Chunk(size_t chunk) const {
  std::lock_guard lock(mutex_);
  auto it = cache_.find(chunk);
  if (it != cache_.end()) {
    recent_.splice(recent_.begin(), recent_, it->second);
    return it->second->second;
  }
  const size_t begin = chunk * chunk_;
  auto entries = std::make_shared<std::vector<IndexEntry>>(std::min(size_, begin + chunk_) - begin);
  ReadLocked(begin, begin + entries->size(), entries->data());
  ++chunkReads_;
  if (cache_.size() >= cachedChunks_) {
    cache_.erase(recent_.back().first);
    recent_.pop_back();
  }
  recent_.emplace_front(chunk, entries);
  cache_[chunk] = recent_.begin();
  return entries;
}

uint64_t IndexFile::ChunkReads() const {
  std::lock_guard lock(mutex_);
  return chunkReads_;
}

size_t IndexFile::LowerBound(int64_t t, size_t lo, size_t hi) const {
  hi = std::min(hi, size_);
  if (lo >= hi) return hi;
  // Chunks that begin before t: the entry lies in the last of them, or begins the next;
  // before the first such chunk every entry is before t, from the next on none is.
  const size_t before =
      static_cast<size_t>(std::lower_bound(firsts_.begin(), firsts_.end(), t) - firsts_.begin());
  if (before == 0) return lo;
  const size_t chunkBegin = (before - 1) * chunk_;
  const size_t chunkEnd = std::min(size_, before * chunk_);
  if (chunkEnd <= lo) return lo;
  if (chunkBegin >= hi) return hi;
  const ChunkData entries = Chunk(before - 1);
  const auto first = entries->begin() + static_cast<std::ptrdiff_t>(std::max(lo, chunkBegin) - chunkBegin);
  const auto last = entries->begin() + static_cast<std::ptrdiff_t>(std::min(hi, chunkEnd) - chunkBegin);
  const auto at = std::lower_bound(first, last, t,
                                   [](const IndexEntry& e, int64_t v) { return e.time < v; });
  return chunkBegin + static_cast<size_t>(at - entries->begin());
}

IndexEntry IndexFile::At(size_t i) const { return (*Chunk(i / chunk_))[i % chunk_]; }

std::vector<IndexEntry> IndexFile::Read(size_t begin, size_t end) const {
  std::vector<IndexEntry> out(end > begin ? end - begin : 0);
  std::lock_guard lock(mutex_);
  ReadLocked(begin, end, out.data());
  return out;
}

IndexFileWriter::IndexFileWriter(Env& env, std::string path, size_t maxFirsts)
    : env_(env), path_(std::move(path)), maxFirsts_(std::max<size_t>(maxFirsts, 1)) {
  try {
    file_ = env_.CreateOrTruncateFile(path_);
  } catch (const FileError& e) {
    Fail("создать", path_, e.code());
  }
}

IndexFileWriter::~IndexFileWriter() {
  // Unfinished (a failed pass): the file goes.
  if (file_) {
    file_.reset();
    RemoveFileQuietly(env_, path_);
  }
}

void IndexFileWriter::Add(IndexEntry entry) {
  if (size_ % chunk_ == 0) {
    if (firsts_.size() >= maxFirsts_) {
      // No room for another first time: chunks of twice the entries, whose first times are
      // every other one of those so far.
      size_t kept = 0;
      for (size_t k = 0; k < firsts_.size(); k += 2) firsts_[kept++] = firsts_[k];
      firsts_.resize(kept);
      chunk_ *= 2;
    }
    if (size_ % chunk_ == 0) firsts_.push_back(entry.time);
  }
  if (size_ > 0 && entry.time < last_) ordered_ = false;
  last_ = entry.time;
  pending_.push_back(entry);
  if (pending_.size() == kPending) Flush();
  ++size_;
}

void IndexFileWriter::Flush() {
  if (std::fwrite(pending_.data(), sizeof(IndexEntry), pending_.size(), file_.get()) !=
      pending_.size()) {
    Fail("записать", path_, errno);
  }
  pending_.clear();
}

std::shared_ptr<const IndexFile> IndexFileWriter::Finish() {
  Flush();
  if (std::fclose(file_.release()) != 0) Fail("записать", path_, errno);
  return std::make_shared<const IndexFile>(
      env_, path_, size_, chunk_, std::move(firsts_),
      ordered_ && size_ > 0 ? std::optional<int64_t>(last_) : std::nullopt);
}

}  // namespace histconv::view
