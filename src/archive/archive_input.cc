#include "archive/archive_input.h"

#include <archive.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <utility>

#include "common/error.h"

namespace histconv {

namespace {

constexpr size_t kBlockBytes = 64 * 1024;
// Space is given back in whole steps of this many bytes.
constexpr uint64_t kReleaseStep = uint64_t{1} << 20;

ArchiveInput* Self(void* data) { return static_cast<ArchiveInput*>(data); }

}  // namespace

ArchiveInput::ArchiveInput(Env& env, std::string path, SpaceRelease release)
    : env_(env), path_(std::move(path)), release_(release) {}

ArchiveInput::~ArchiveInput() = default;

int ArchiveInput::Open(archive* reader) {
  reader_ = reader;
  archive_read_set_open_callback(reader, &ArchiveInput::OpenCallback);
  archive_read_set_read_callback(reader, &ArchiveInput::ReadCallback);
  archive_read_set_seek_callback(reader, &ArchiveInput::SeekCallback);
  archive_read_set_skip_callback(reader, &ArchiveInput::SkipCallback);
  archive_read_set_close_callback(reader, &ArchiveInput::CloseCallback);
  archive_read_set_callback_data(reader, this);
  return archive_read_open1(reader);
}

int ArchiveInput::OpenCallback(archive* a, void* data) {
  ArchiveInput& self = *Self(data);
  // A reader starts at the head of the file (what was given back stays given back).
  self.position_ = 0;
  self.runStart_ = 0;
  self.lastBlock_.reset();
  self.previousBlock_.reset();
  self.connected_ = true;
  self.gap_.reset();
  try {
    self.file_ = self.env_.OpenFileForRead(self.path_);
  } catch (const FileError& e) {
    archive_set_error(a, e.code() != 0 ? e.code() : EIO, "Failed to open");
    return ARCHIVE_FATAL;
  }
  try {
    self.length_ = self.env_.FileLength(self.path_);
  } catch (const Error&) {
    self.file_.reset();
    archive_set_error(a, EIO, "Failed to tell the length");
    return ARCHIVE_FATAL;
  }
  self.block_.resize(kBlockBytes);
  return ARCHIVE_OK;
}

int ArchiveInput::CloseCallback(archive*, void* data) {
  Self(data)->file_.reset();
  Self(data)->reader_ = nullptr;
  return ARCHIVE_OK;
}

la_ssize_t ArchiveInput::ReadCallback(archive*, void* data, const void** buffer) {
  return Self(data)->Read(buffer);
}

la_int64_t ArchiveInput::SeekCallback(archive*, void* data, la_int64_t offset, int whence) {
  return Self(data)->Seek(offset, whence);
}

la_int64_t ArchiveInput::SkipCallback(archive*, void* data, la_int64_t request) {
  return Self(data)->Skip(request);
}

uint64_t ArchiveInput::Consumed() const {
  const la_int64_t consumed = archive_filter_bytes(reader_, -1);
  return consumed > 0 ? static_cast<uint64_t>(consumed) : 0;
}

uint64_t ArchiveInput::RunLimit() const {
  // The reader may still hold the last block it was handed, and the tail of the one before
  // it; after a jump it holds nothing from before the run.
  return std::min(Consumed(), previousBlock_.value_or(runStart_));
}

la_ssize_t ArchiveInput::Read(const void** buffer) {
  if (position_ < released_) {
    archive_set_error(reader_, EILSEQ, "Read of a part of the archive already given back");
    return ARCHIVE_FATAL;
  }
  if (connected_) frontier_ = std::max(frontier_, RunLimit());
  ReleaseBelowFrontier();
  const size_t n = std::fread(block_.data(), 1, block_.size(), file_.get());
  if (n == 0 && std::ferror(file_.get())) {
    archive_set_error(reader_, errno != 0 ? errno : EIO, "Read error");
    return ARCHIVE_FATAL;
  }
  previousBlock_ = lastBlock_;
  lastBlock_ = position_;
  position_ += n;
  *buffer = block_.data();
  return static_cast<la_ssize_t>(n);
}

void ArchiveInput::Jump(uint64_t target, JumpKind kind) {
  if (connected_) frontier_ = std::max(frontier_, RunLimit());
  // The lowest jump forward counts: what lies above it may still be read.
  if (!gap_) gap_ = Gap{frontier_, Consumed()};
  if (kind == JumpKind::kSkip) gap_->skipped = true;
  if (target >= gap_->frontier && target <= gap_->consumed) {
    // Back where the jump began, or into what was used up before it: reading goes on
    // upwards from there.
    connected_ = true;
    gap_.reset();
  } else if (target < gap_->frontier) {
    odd_ = true;
    connected_ = false;
  } else if (kind == JumpKind::kSeek && !gap_->skipped && HeaderBehind()) {
    // On to the next packed stream the reader needs: it does not come back below it.
    connected_ = true;
    gap_.reset();
  } else {
    connected_ = false;
  }
  runStart_ = target;
  lastBlock_.reset();
  previousBlock_.reset();
  position_ = target;
}

la_int64_t ArchiveInput::Seek(la_int64_t offset, int whence) {
  int64_t base = 0;
  switch (whence) {
    case SEEK_SET: base = 0; break;
    case SEEK_CUR: base = static_cast<int64_t>(position_); break;
    case SEEK_END: base = static_cast<int64_t>(length_); break;
    default: return ARCHIVE_FATAL;
  }
  const int64_t target = base + offset;
  if (target < 0) return ARCHIVE_FATAL;
  const auto to = static_cast<uint64_t>(target);
  try {
    env_.SeekFile(file_.get(), to);
  } catch (const FileError&) {
    return ARCHIVE_FATAL;
  }
  if (whence == SEEK_END && offset == 0) {
    // How libarchive asks for the length before every seek it makes: no move of the
    // reader, the seek that follows says where it goes.
    position_ = to;
    return static_cast<la_int64_t>(to);
  }
  // Even a seek to where the file stands leaves behind what the reader held unused.
  Jump(to, JumpKind::kSeek);
  return static_cast<la_int64_t>(to);
}

la_int64_t ArchiveInput::Skip(la_int64_t request) {
  if (request <= 0 || position_ >= length_) return 0;
  const uint64_t step = std::min(static_cast<uint64_t>(request), length_ - position_);
  try {
    env_.SeekFile(file_.get(), position_ + step);
  } catch (const FileError&) {
    return 0;
  }
  Jump(position_ + step, JumpKind::kSkip);
  return static_cast<la_int64_t>(step);
}

bool ArchiveInput::HeaderBehind() const {
  return reader_ != nullptr && archive_file_count(reader_) >= 2;
}

bool ArchiveInput::Releasing() const {
  return release_ == SpaceRelease::kAsRead && !odd_ && !declined_ && reader_ != nullptr &&
         archive_format(reader_) == ARCHIVE_FORMAT_7ZIP &&
         archive_filter_code(reader_, 0) == ARCHIVE_FILTER_NONE;
}

void ArchiveInput::ReleaseBelowFrontier() {
  const uint64_t target = frontier_ / kReleaseStep * kReleaseStep;
  if (target <= released_ || !Releasing()) return;
  if (!env_.ReleaseFileSpace(path_, released_, target - released_)) {
    declined_ = true;
    return;
  }
  released_ = target;
}

uint64_t ArchiveInput::PendingRelease() const {
  if (!Releasing() || length_ < released_) return 0;
  return length_ - released_;
}

}  // namespace histconv
