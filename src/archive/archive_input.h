// The file that a libarchive reader reads, fed through the reader's callbacks and the Env
// seam; a temporary 7z archive can give its disk space back as it is read.
#pragma once

#include <archive.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/env.h"

namespace histconv {

// Whether an ArchiveInput gives back the space of what has been read.
enum class SpaceRelease {
  kNever,    // the file stays as it is (the user's own archives)
  kAsRead,   // a 7z archive read straight from the file gives back, 1 MiB at a time, the
             // part of it below what the reader has used up for good; the file keeps its
             // length, and is of no use afterwards
};

// Feeds one file to one libarchive reader. Create it before the reader and let it outlive
// the reader (the reader closes the file through it).
//
// What is given back: libarchive reads a 7z archive's header at its end first, then goes
// back to the packed streams and reads them upwards; for a BCJ2 folder it first skips over
// the main stream to read the small streams after it, then goes back to the main stream.
// The input keeps a frontier below which every byte has been used up by a run of reads that
// began at or below it: a run that starts above the frontier (a jump forward) leaves it
// where it is until the reader comes back to where the jump began. Once the reader is past
// its first entry, the header is behind it, and a seek above all it has used up while no
// skip waits for its return goes to the next packed stream it needs: the frontier follows
// it there, since what it passes over it has read already (the small streams of a BCJ2
// folder) or will never read (the folders of entries it skips). Within a run the frontier
// trails what the reader has used up and the start of the block before the last one it was
// handed (what the reader may still hold). A jump below the frontier is not a pattern of
// 7z, and nothing more is given back after it. A read that would land in space already
// given back fails as damage rather than hand zeros to the decoder.
class ArchiveInput {
 public:
  ArchiveInput(Env& env, std::string path, SpaceRelease release);
  ~ArchiveInput();
  ArchiveInput(const ArchiveInput&) = delete;
  ArchiveInput& operator=(const ArchiveInput&) = delete;

  // Opens the reader on the file (archive_read_open1); libarchive's result code. A file that
  // cannot be opened fails with the system's error number.
  int Open(archive* reader);

  // Bytes of the file that the frontier can still reach as reading goes on: its length
  // less what is given back already, while it is a 7z archive that gives back and the
  // reader reads; else 0. All of it is given back by the end of the reading but the header,
  // the reader's lag and what falls short of a whole step.
  uint64_t PendingRelease() const;
  // Bytes given back so far.
  uint64_t Released() const { return released_; }

 private:
  static int OpenCallback(archive* a, void* self);
  static la_ssize_t ReadCallback(archive* a, void* self, const void** buffer);
  static la_int64_t SeekCallback(archive* a, void* self, la_int64_t offset, int whence);
  static la_int64_t SkipCallback(archive* a, void* self, la_int64_t request);
  static int CloseCallback(archive* a, void* self);

  la_ssize_t Read(const void** buffer);
  la_int64_t Seek(la_int64_t offset, int whence);
  la_int64_t Skip(la_int64_t request);

  // What the reader has used up of the file.
  uint64_t Consumed() const;
  // Below what the frontier may move within the current run.
  uint64_t RunLimit() const;
  // How the reader leaves a run: a skip passes over bytes it may come back to (a BCJ2
  // main stream), a seek goes where it reads next.
  enum class JumpKind { kSkip, kSeek };
  // The reader leaves the current run for the byte at target.
  void Jump(uint64_t target, JumpKind kind);
  // Whether the reader has gone past its first entry, and so has read the archive's header.
  bool HeaderBehind() const;
  // Whether space is given back now: asked for, a plain 7z archive, nothing odd seen.
  bool Releasing() const;
  void ReleaseBelowFrontier();

  struct Gap {
    uint64_t frontier;      // the frontier when the reader jumped
    uint64_t consumed;      // what it had used up then
    bool skipped = false;   // it skipped forward since: it comes back to where it skipped
  };

  Env& env_;
  const std::string path_;
  const SpaceRelease release_;
  archive* reader_ = nullptr;
  StdioFile file_;
  uint64_t length_ = 0;
  uint64_t position_ = 0;   // of the next read
  std::vector<char> block_;

  uint64_t frontier_ = 0;
  uint64_t released_ = 0;
  uint64_t runStart_ = 0;
  std::optional<uint64_t> lastBlock_;       // start of the last block handed out in this run
  std::optional<uint64_t> previousBlock_;   // and of the one before it
  bool connected_ = true;   // the current run began at or below the frontier
  std::optional<Gap> gap_;  // where the reader jumped forward, until it comes back
  bool odd_ = false;        // a pattern not understood: nothing more is given back
  bool declined_ = false;   // the file system gives no space back
};

}  // namespace histconv
