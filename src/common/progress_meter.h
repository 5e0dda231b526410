// How far the long stages of a run have come: the counters behind the progress line that a
// person sees at a terminal (cli/progress_line.h).
//
// The stages count into process-wide meters, one per stage, so that the counting reaches
// the unpacking, the decoders and the export without a parameter through every layer. The
// counting is a relaxed atomic store or addition per block of work (an unpacked block, an
// INSERT statement, a few hundred exported rows); nothing is read back unless a progress
// line watches, and nothing the run writes depends on the meters. The pipeline names the
// stage whose meter the line shows.
#pragma once

#include <atomic>
#include <cstdint>

namespace histconv {

enum class ProgressStage : int {
  kNone = 0,    // nothing worth a line (or the run is between stages)
  kUnpacking,   // bytes of the archive being read
  kBuilding,    // records of a binary history decoded into the database
  kExport,      // rows written into the export XML
  kIndexing,    // rows of a history database read by the viewer before it shows them
};

class ProgressMeter {
 public:
  struct Reading {
    uint64_t done = 0;
    uint64_t total = 0;        // 0: not known
    uint64_t generation = 0;   // changes with every Begin
  };

  // The meter of a stage (kNone has one too; nobody shows it).
  static ProgressMeter& Of(ProgressStage stage) {
    static ProgressMeter meters[5];
    return meters[static_cast<int>(stage)];
  }

  // The stage that the progress line shows, set by the pipeline.
  static void Show(ProgressStage stage) { Shown().store(static_cast<int>(stage), kOrder); }
  static ProgressStage ShownStage() { return static_cast<ProgressStage>(Shown().load(kOrder)); }

  // Whether a progress line watches: work done only for the line (a count it needs) is
  // skipped when none does.
  static void SetWatched(bool watched) { Watched().store(watched, kOrder); }
  static bool IsWatched() { return Watched().load(kOrder); }

  // A new piece of work of this stage, of a total amount (0: not known).
  void Begin(uint64_t total) {
    done_.store(0, kOrder);
    total_.store(total, kOrder);
    generation_.fetch_add(1, kOrder);
  }
  void SetTotal(uint64_t total) { total_.store(total, kOrder); }
  void Add(uint64_t amount) { done_.fetch_add(amount, kOrder); }
  void Set(uint64_t done) { done_.store(done, kOrder); }

  Reading Read() const {
    return {done_.load(kOrder), total_.load(kOrder), generation_.load(kOrder)};
  }

 private:
  static constexpr std::memory_order kOrder = std::memory_order_relaxed;
  static std::atomic<int>& Shown() {
    static std::atomic<int> shown{0};
    return shown;
  }
  static std::atomic<bool>& Watched() {
    static std::atomic<bool> watched{false};
    return watched;
  }

  std::atomic<uint64_t> done_{0};
  std::atomic<uint64_t> total_{0};
  std::atomic<uint64_t> generation_{0};
};

}  // namespace histconv
