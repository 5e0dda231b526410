#include "archive/unpack.h"

#include <archive.h>
#include <archive_entry.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "archive/archive_error_text.h"
#include "archive/archive_files.h"
#include "archive/archive_input.h"
#include "archive/inner_archive.h"
#include "archive/workspace.h"
#include "common/error.h"
#include "common/progress_meter.h"
#include "platform/file_removal.h"
#include "platform/system_error_advice.h"
#include "platform/system_error_text.h"
#include "platform/temp_folder_setting.h"
#include "text/path_text.h"

namespace histconv {

namespace {

struct ArchiveReadFree {
  void operator()(archive* a) const { archive_read_free(a); }
};
using ArchiveReader = std::unique_ptr<archive, ArchiveReadFree>;

// The base name of an entry path: the text after its last "/" or "\\".
std::string_view BaseName(std::string_view entryPath) {
  size_t pos = entryPath.find_last_of("/\\");
  return pos == std::string_view::npos ? entryPath : entryPath.substr(pos + 1);
}

void Say(Failure* why, std::string cause, std::string advice = {}) {
  if (why != nullptr) *why = Failure{std::move(cause), std::move(advice)};
}

// Bytes in whole MiB, rounded up (what is needed) or down (what there is).
std::string MibUp(uint64_t bytes) { return std::to_string((bytes + (1 << 20) - 1) >> 20) + " МиБ"; }
std::string MibDown(uint64_t bytes) { return std::to_string(bytes >> 20) + " МиБ"; }

std::string MoveTempFolder() {
  return "перенесите временную папку на диск попросторнее (" + std::string(TempFolderSetting()) +
         ")";
}

// Why unpacking stopped short of filling the folder held by `place`, and how much it needs:
// free, the free space there (as the checks count it); length, the file's length when
// announced.
Failure LowSpace(const std::string& entryName, const std::string& place,
                 std::optional<uint64_t> free, std::optional<uint64_t> length) {
  Failure f;
  f.cause = "распаковка остановлена на " + entryName + ": свободного места в " + place +
            " осталось бы меньше " + MibDown(kUnpackReserve);
  f.advice = "освободите место на диске с папкой " + place + ": для " + entryName;
  if (length) {
    f.advice += " нужно " + MibUp(*length + kUnpackReserve) + " свободного места (файл " +
                MibUp(*length) + " и " + MibDown(kUnpackReserve) + " запаса)";
  } else {
    f.advice += " нужно больше " + MibDown(kUnpackReserve) + " свободного места сверх того, что уже распаковано";
  }
  if (free) f.advice += ", а свободно " + MibDown(*free);
  f.advice += "; или " + MoveTempFolder();
  return f;
}

// What the messages of an extraction name: the archive by its label, the files written by
// their names and the folder that holds the extraction's folder, which stays when that folder
// goes (a workspace after a failed unpacking); advised, the path that a system error's
// advice names: the archive's own path, or that folder for an archive of the workspace.
struct Naming {
  std::string archive;
  std::string place;
  std::string advised;

  Failure CannotCreate(const std::string& entryName, int err) const {
    return {"не удается создать файл " + entryName + " в папке " + place + ": " + ErrnoText(err),
            WriteAdvice(err)};
  }
  Failure CannotWrite(const std::string& entryName, int err) const {
    return {"не удается записать файл " + entryName + " в папке " + place + ": " + ErrnoText(err),
            WriteAdvice(err)};
  }
  // A full disk is the temporary folder's.
  std::string WriteAdvice(int err) const {
    if (err == ENOSPC) return "освободите место на диске с папкой " + place + " или " + MoveTempFolder();
    return ErrnoAdvice(err, place);
  }
};

// Copies the data of the current entry into a new file at path (holes of sparse entries
// are read as zeros), watching the free space of the folder as space asks.
// meter, when a progress line watches, follows the bytes of the archive file read so far.
bool WriteEntryData(archive* a, const Naming& naming, const std::string& path,
                    const std::string& entryName, Env& env, SpaceCheck space, Failure* why,
                    EntryWatcher* tee, ProgressMeter* meter) {
  StdioFile out;
  try {
    out = env.CreateOrTruncateFile(path);
  } catch (const FileError& e) {
    if (why != nullptr) *why = naming.CannotCreate(entryName, e.code());
    return false;
  }
  std::vector<char> buffer(64 * 1024);
  // The free space is asked again after every kRecheckBytes written; in between, what was
  // written since counts as used. Only what is free when asked counts (what the archive
  // has given back by then among it): the archive gives back as this entry is read, and
  // not yet what later entries take of it.
  constexpr uint64_t kRecheckBytes = uint64_t{8} << 20;
  std::optional<uint64_t> free;
  uint64_t since = kRecheckBytes;
  for (;;) {
    la_ssize_t n = archive_read_data(a, buffer.data(), buffer.size());
    if (n == 0) break;
    if (n < 0) {
      Say(why, "не удается прочитать " + entryName + " из архива " + naming.archive + ": " +
                   ArchiveErrorText(a, ArchiveStep::kReading),
          ArchiveErrorAdvice(a, ArchiveStep::kReading, naming.advised));
      return false;
    }
    if (space == SpaceCheck::kKeepReserve) {
      if (since >= kRecheckBytes) {
        free = env.FreeSpace(path);
        if (free && tee != nullptr) *free += tee->HeldBytes();
        since = 0;
      }
      since += static_cast<uint64_t>(n);
      if (free && *free < kUnpackReserve + since) {
        if (why != nullptr) *why = LowSpace(entryName, naming.place, free, std::nullopt);
        return false;
      }
    }
    if (std::fwrite(buffer.data(), 1, static_cast<size_t>(n), out.get()) !=
        static_cast<size_t>(n)) {
      if (why != nullptr) *why = naming.CannotWrite(entryName, errno);
      return false;
    }
    if (tee != nullptr) tee->Data(buffer.data(), static_cast<size_t>(n));
    if (meter != nullptr) meter->Set(static_cast<uint64_t>(archive_filter_bytes(a, -1)));
  }
  if (std::fclose(out.release()) != 0) {
    if (why != nullptr) *why = naming.CannotWrite(entryName, errno);
    return false;
  }
  return true;
}

// One reading of an archive into a folder. A file of the same name as the archive itself is
// held aside until the reader has closed the archive (Windows replaces no open file).
class FlatExtraction {
 public:
  FlatExtraction(Env& env, const std::string& archivePath, const std::string& folder,
                 SpaceCheck space, Failure* why, EntryWatcher* watcher, ArchiveAfter after,
                 const std::string& label)
      : archivePath_(archivePath),
        folder_(folder),
        naming_{label.empty() ? archivePath : label, HoldingFolder(folder),
                label.empty() ? archivePath : HoldingFolder(folder)},
        env_(env),
        space_(space),
        why_(why),
        watcher_(watcher),
        after_(after),
        partial_(JoinPath(folder, kPartialFileName)),
        deferred_(JoinPath(folder, kDeferredFileName)) {}
  ~FlatExtraction() {
    RemoveFileQuietly(env_, partial_);
    RemoveFileQuietly(env_, deferred_);
  }
  FlatExtraction(const FlatExtraction&) = delete;
  FlatExtraction& operator=(const FlatExtraction&) = delete;

  bool Run() {
    if (!ReadAll()) return false;
    if (deferredTarget_) {
      Place(deferred_, *deferredTarget_);
      if (watcher_ != nullptr) watcher_->Done(*deferredTarget_);
    } else if (after_ == ArchiveAfter::kRemoved) {
      // Its space is free again before the long work on its files begins; a refusal leaves
      // it to go with the folder.
      RemoveFileQuietly(env_, archivePath_);
    }
    return true;
  }

 private:
  // Reads every entry; the reader is closed when this returns.
  bool ReadAll() {
    ArchiveNamesScope names;
    ArchiveReader a(archive_read_new());
    if (!a) {
      Say(why_, "не удается прочитать архив " + naming_.archive + ": " + ErrnoText(ENOMEM));
      return false;
    }
    archive_read_support_format_all(a.get());
    archive_read_support_filter_all(a.get());
    // The archive that goes afterwards anyway gives its space back as it is read.
    int opened = ARCHIVE_OK;
    if (after_ == ArchiveAfter::kRemoved) {
      input_.emplace(env_, archivePath_, SpaceRelease::kAsRead);
      opened = input_->Open(a.get());
    } else {
      opened = OpenArchiveFile(a.get(), archivePath_, 64 * 1024);
    }
    if (opened != ARCHIVE_OK) {
      Say(why_, "не удается открыть архив " + naming_.archive + ": " +
                    ArchiveErrorText(a.get(), ArchiveStep::kOpening),
          ArchiveErrorAdvice(a.get(), ArchiveStep::kOpening, naming_.advised));
      return false;
    }
    ProgressMeter* meter = nullptr;
    if (ProgressMeter::IsWatched()) {
      meter = &ProgressMeter::Of(ProgressStage::kUnpacking);
      uint64_t length = 0;
      try {
        length = env_.FileLength(archivePath_);
      } catch (const Error&) {
        // Shown without a percentage.
      }
      meter->Begin(length);
    }
    for (bool first = true;; first = false) {
      archive_entry* entry = nullptr;
      int rc = archive_read_next_header(a.get(), &entry);
      // libarchive reads a file of no bytes as an archive of its own "empty" format; it is
      // no archive at all, and unpacking it fails.
      if (rc == ARCHIVE_EOF && first && archive_format(a.get()) == ARCHIVE_FORMAT_EMPTY) {
        Say(why_, "файл " + naming_.archive + " пуст и не является архивом",
            "вероятно, копирование архива не закончилось: скопируйте архив истории со "
            "станции заново");
        return false;
      }
      if (rc == ARCHIVE_EOF) return true;
      if (rc != ARCHIVE_OK && rc != ARCHIVE_WARN) {
        Say(why_, "не удается прочитать архив " + naming_.archive + ": " +
                    ArchiveErrorText(a.get(), ArchiveStep::kReading),
            ArchiveErrorAdvice(a.get(), ArchiveStep::kReading, naming_.advised));
        return false;
      }
      if (archive_entry_filetype(entry) != AE_IFREG || archive_entry_hardlink(entry) != nullptr ||
          archive_entry_symlink(entry) != nullptr) {
        continue;
      }
      const std::optional<std::string> entryPath = names.EntryPath(entry);
      if (!entryPath) continue;
      std::string name(BaseName(*entryPath));
      if (name.empty() || name == "." || name == ".." || IsReservedWorkspaceName(name)) continue;
      // Written aside first and then moved over the target, so that a file of the same name
      // is replaced whole.
      const std::string target = JoinPath(folder_, name);
      const bool deferred = env_.IsSameFile(target, archivePath_);
      std::optional<uint64_t> announced;
      if (archive_entry_size_is_set(entry) && archive_entry_size(entry) >= 0) {
        announced = static_cast<uint64_t>(archive_entry_size(entry));
      }
      // A file that the folder cannot hold, even with all the archive may still give back,
      // ends the unpacking before a byte of it is written, rather than once the folder is
      // nearly full.
      if (announced) {
        if (std::optional<uint64_t> free = FreeIfShort(*announced)) {
          if (why_ != nullptr) *why_ = LowSpace(name, naming_.place, *free, announced);
          return false;
        }
      }
      bool tee = false;
      if (watcher_ != nullptr) {
        // The archive itself is replaced only once it is closed: not a file to watch as it
        // is written.
        tee = watcher_->Begin(target, deferred ? std::nullopt : announced) && !deferred;
      }
      if (!WriteEntryData(a.get(), naming_, partial_, name, env_, space_, why_,
                          tee ? watcher_ : nullptr, meter)) {
        return false;
      }
      if (deferred) {
        Place(partial_, deferred_);
        deferredTarget_ = target;
      } else {
        Place(partial_, target);
        if (watcher_ != nullptr) watcher_->Done(target);
      }
    }
  }

  // Moves a file written aside onto its name in the folder.
  void Place(const std::string& from, const std::string& to) {
    try {
      env_.MoveFileReplacing(from, to);
    } catch (const FileError& e) {
      // Said by the file's name: the folder may be gone by the time the reason is read.
      const Failure f =
          naming_.CannotWrite(FileNamePart(to == deferred_ ? archivePath_ : to), e.code());
      throw Error(f.cause, f.advice);
    }
  }

  // The free space of the folder when a file of the announced length would not leave the
  // reserve free there: what the watcher holds there counts as free, as while the data is
  // written, and so does all that the archive may still give back, the most that can come
  // back while it is written (whether it does is seen as the data comes). Absent when it
  // fits.
  std::optional<uint64_t> FreeIfShort(uint64_t length) {
    if (space_ != SpaceCheck::kKeepReserve) return std::nullopt;
    std::optional<uint64_t> free = env_.FreeSpace(folder_);
    if (!free) return std::nullopt;
    if (watcher_ != nullptr) *free += watcher_->HeldBytes();
    if (input_) *free += input_->PendingRelease();
    if (*free >= kUnpackReserve + length) return std::nullopt;
    return free;
  }

  // The folder that holds an extraction's folder.
  static std::string HoldingFolder(std::string_view folder) {
    while (!folder.empty() && IsSeparator(folder.back())) folder.remove_suffix(1);
    return FolderPart(folder);
  }

  const std::string archivePath_;
  const std::string folder_;
  const Naming naming_;
  Env& env_;
  const SpaceCheck space_;
  Failure* why_;
  EntryWatcher* watcher_;
  const ArchiveAfter after_;
  const std::string partial_;
  const std::string deferred_;
  std::optional<std::string> deferredTarget_;   // where the held-aside file goes
  std::optional<ArchiveInput> input_;   // the archive's file, when it is read through one
};

// The inner archive goes once unpacked, unless its name is one the building looks for (a
// source "H.xml.htr" has the inner archive "H.xml"): then it stays where it would have been
// found, so that such a run ends as it always did.
ArchiveAfter InnerAfter(const std::string& inner) {
  std::string ext = ExtensionOf(inner);
  for (char& c : ext) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  for (const char* kept : {".xml", ".parhist", ".sethist", ".erhist", ".his", ".csv"}) {
    if (ext == kept) return ArchiveAfter::kKept;
  }
  return ArchiveAfter::kRemoved;
}

}  // namespace

bool ExtractFlat(Env& env, const std::string& archivePath, const std::string& folder,
                 SpaceCheck space, Failure* why, EntryWatcher* watcher, ArchiveAfter after,
                 const std::string& label) {
  try {
    return FlatExtraction(env, archivePath, folder, space, why, watcher, after, label).Run();
  } catch (const Error& e) {
    Say(why, e.what(), e.advice());
    return false;
  }
}

int UnpackHistoryArchive(Env& env, const std::string& sourcePath, const std::string& workspace,
                         SpaceCheck space, Failure* why, EntryWatcher* watcher) {
  if (!ExtractFlat(env, sourcePath, workspace, space, why)) return -4;
  const std::optional<InnerArchive> inner = FindInnerArchive(env, sourcePath, workspace, why);
  if (!inner) return -4;
  if (!inner->standIn.empty()) {
    env.WriteErrorLine(inner->standIn);
    env.Trace(inner->standIn, false);
  }
  const std::string label = "«" + FileNamePart(inner->path) + "» из " + sourcePath;
  return ExtractFlat(env, inner->path, workspace, space, why, watcher, InnerAfter(inner->path),
                     label)
             ? 0
             : -4;
}

}  // namespace histconv
