// The progress line of a long run, for a person at a terminal (a Windows console) only.
//
// When both the output and the error output are terminals, a stage that has run longer
// than about 2 s (the unpacking, the building, the export) shows one line: its percentage,
// its speed and the time left, drawn at the start of a line, rewritten in place with "\r"
// every 200 ms or so, and erased before anything else is written to the console. When
// either output goes elsewhere (a file, a pipe), nothing of this happens: no line, no
// thread, no counting, and the console receives exactly what it would without it.
//
// ProgressLine decides what to show and when; ProgressConsole is the console of the run
// (an environment wrapped around the real one) that draws it from a thread of its own and
// erases it before every console write. The counts come from the meters of
// common/progress_meter.h; the pipeline names the stage shown.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "common/progress_meter.h"
#include "platform/forwarding_env.h"

namespace histconv {

// The text of the line: "<stage>: 42 %, 120000 записей/с, осталось 1:05". The percentage
// and the time left need a total, the speed and the time left a rate (per second; absent
// while too little time has passed to tell one).
std::string ProgressText(ProgressStage stage, uint64_t done, uint64_t total,
                         std::optional<double> perSecond);

class ProgressLine {
 public:
  struct Timing {
    int64_t delayMs = 2000;   // a stage shows nothing for this long
    int64_t periodMs = 200;   // between two drawings
  };

  explicit ProgressLine(Timing timing) : timing_(timing) {}

  // The text to draw now (milliseconds of a steady clock) for the stage shown and its
  // meter's reading; nothing when no drawing is due: no stage, the stage's first seconds,
  // the last drawing too recent, or a line written since the meter's work began.
  std::optional<std::string> Next(ProgressStage stage, const ProgressMeter::Reading& reading,
                                  int64_t nowMs);

  // A console line was written: nothing is drawn until the shown stage's meter begins new
  // work or another stage is shown (so that no stale line follows a failure line).
  void LineWritten() { held_ = true; }

 private:
  Timing timing_;
  ProgressStage stage_ = ProgressStage::kNone;
  int64_t stageSinceMs_ = 0;
  uint64_t generation_ = 0;
  int64_t workSinceMs_ = 0;       // when the meter's current work was first seen
  uint64_t workStartDone_ = 0;    // and how much of it was done then
  std::optional<int64_t> drawnMs_;
  bool held_ = false;
};

class ProgressConsole : public ForwardingEnv {
 public:
  using Clock = std::function<int64_t()>;   // milliseconds of a steady clock

  struct Options {
    ProgressLine::Timing timing;
    Clock clock;          // none: std::chrono::steady_clock
    bool ticker = true;   // draw from a thread of its own; tests call Tick() instead
  };

  // Shows the line only when both outputs of real are terminals.
  explicit ProgressConsole(Env& real) : ProgressConsole(real, Options{}) {}
  ProgressConsole(Env& real, Options options);
  ~ProgressConsole() override;   // stops drawing and erases the line
  ProgressConsole(const ProgressConsole&) = delete;
  ProgressConsole& operator=(const ProgressConsole&) = delete;

  bool Shows() const { return enabled_; }
  // Draws, redraws or leaves the line as due now.
  void Tick();

  void WriteLine(std::string_view text) override;
  void Write(std::string_view text) override;
  void WaitKey() override;
  void ShowNotice(std::string_view text) override;
  void WriteErrorLine(std::string_view text) override;

 private:
  void EraseLocked();
  void Run();

  Env& real_;
  const bool enabled_;
  Clock clock_;
  ProgressLine line_;
  std::mutex mutex_;
  bool atLineStart_ = true;   // whether the last console write ended a line
  size_t shownWidth_ = 0;     // characters of the line on screen; 0: none
  std::condition_variable wake_;
  bool stopping_ = false;
  std::thread ticker_;
};

}  // namespace histconv
