// Where a viewer is on its way to showing a history: the stage of the work that prepares it
// (an archive unpacked, its database built, the database indexed), how far that stage has
// come, and then either the history, ready to be asked, or the reason it cannot be shown.
// The server answers from the first second on: the page asks for this state and shows it
// until the history is ready.
//
// The progress of a stage is read from the process-wide meter of that stage
// (common/progress_meter.h), which the converter's own work counts into: the unpacking in
// bytes, the building in records. Whatever reads a database before it is shown counts into
// ProgressMeter::Of(ProgressStage::kIndexing): Begin(total rows) and Add(rows) as it goes;
// a later pass of the same stage may Begin again with its own total.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "common/progress_meter.h"

namespace histconv::view {

class History;

// The history once it can be shown, with what the export of a window needs.
struct ShownHistory {
  History& history;
  std::string sourcePath;   // as the user named it
  std::string extension;    // ".his" or ".htr"
  std::string scratch;      // a private folder ending with "/" for exported files
};

class Preparation {
 public:
  enum class Stage { kStarting, kUnpacking, kBuilding, kIndexing, kReady, kFailed };

  struct Status {
    Stage stage = Stage::kStarting;
    uint64_t done = 0;
    uint64_t total = 0;   // 0: not known
    std::string failure;  // for kFailed
  };

  Preparation() = default;
  // A history that is ready from the start.
  explicit Preparation(const ShownHistory& shown) { Ready(shown); }
  Preparation(const Preparation&) = delete;
  Preparation& operator=(const Preparation&) = delete;

  // The work enters a stage of its way (kUnpacking, kBuilding or kIndexing); its progress is
  // the meter of the stage from now on. Ignored once the history is ready or failed.
  void Enter(Stage stage);
  // The history can be shown; it must outlive every request that Shown() handed it to.
  void Ready(const ShownHistory& shown);
  // The history cannot be shown, for the reason given (the converter's words).
  void Fail(std::string reason);

  Status Read() const;
  // The history once ready, else absent.
  const ShownHistory* Shown() const;

  // The stage's name for the page, in Russian ("Распаковка", ...).
  static const char* StageName(Stage stage);
  // The stage's name in the status answer ("unpacking", ...).
  static const char* StageKey(Stage stage);

 private:
  static std::optional<ProgressStage> MeterOf(Stage stage);

  mutable std::mutex mutex_;
  Stage stage_ = Stage::kStarting;
  uint64_t generation_ = 0;   // of the stage's meter when the stage was entered
  std::string failure_;
  std::optional<ShownHistory> shown_;
};

}  // namespace histconv::view
