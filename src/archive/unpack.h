// Unpacking of history archives into the workspace, with libarchive.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/env.h"

namespace histconv {

// The free space that unpacking leaves in the temporary folder.
inline constexpr uint64_t kUnpackReserve = uint64_t{64} << 20;

// Whether unpacking watches the free space of the folder it writes to.
enum class SpaceCheck {
  kNone,
  kKeepReserve,   // stops (and fails) before the free space would fall below kUnpackReserve:
                  // at once, before any of it is written, for a file whose announced length
                  // would take it there even if the archive gave back all it still may;
                  // else as the data comes, counting as free only what is free by then
};

// What becomes of the archive that an extraction read, once every file of it is out.
enum class ArchiveAfter {
  kKept,
  kRemoved,   // removed (quietly left when the system refuses), unless a file of the same
              // name came out of it and took its place
};

// Watches the files of an extraction as they are written.
class EntryWatcher {
 public:
  virtual ~EntryWatcher() = default;
  // Before the data of a file that goes to target: its length as the archive announces it,
  // when it does. True when the watcher wants the data too.
  virtual bool Begin(const std::string& target, std::optional<uint64_t> length) = 0;
  // The next bytes of that file, once they are written.
  virtual void Data(const char* bytes, size_t n) = 0;
  // The file at target is now whole.
  virtual void Done(const std::string& target) = 0;
  // Bytes the watcher itself now holds in the folder: the free space that unpacking leaves
  // counts them as free, since unpacking alone would not have used them yet.
  virtual uint64_t HeldBytes() = 0;
};

// Extracts every regular file of the archive directly into the folder under its base name,
// replacing a file of the same name (the folders inside the archive are not kept). Entries
// that are folders, links or devices are skipped, and so are entries whose base name is
// empty, ".", "..", or a name the workspace reserves; nothing is written outside the
// folder. Every archive and compression format libarchive reads is accepted; a file of no
// bytes is not an archive. Returns false when the archive cannot be opened or read (an
// empty file among them), or a file cannot be written; then *why, when given, says why. It
// names the archive by label (its path when empty), and a file written by its name and the
// folder that holds `folder`: a workspace that goes after a failure is never named.
bool ExtractFlat(Env& env, const std::string& archivePath, const std::string& folder,
                 SpaceCheck space = SpaceCheck::kNone, std::string* why = nullptr,
                 EntryWatcher* watcher = nullptr, ArchiveAfter after = ArchiveAfter::kKept,
                 const std::string& label = {});

// The two unpackings of a history archive: the archive itself into the workspace, then the
// inner archive that it yields (archive/inner_archive.h: named like the source without its
// extension, or the one archive it holds when the source was renamed; a stand-in is named
// by a line on the error output and in the trace), which is removed once unpacked: the
// source holds all it held, and the workspace need not hold it beside its files. Returns 0
// on success, else -4 (the second step is not tried when the first fails). The watcher,
// when given, watches the second step.
int UnpackHistoryArchive(Env& env, const std::string& sourcePath, const std::string& workspace,
                         SpaceCheck space = SpaceCheck::kNone, std::string* why = nullptr,
                         EntryWatcher* inner = nullptr);

}  // namespace histconv
