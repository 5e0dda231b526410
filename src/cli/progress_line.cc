#include "cli/progress_line.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <utility>

#include "text/date_text.h"

namespace histconv {

namespace {

// Below this much time of a piece of work, a speed would be a guess.
constexpr int64_t kRateAfterMs = 500;

std::string_view StageName(ProgressStage stage) {
  switch (stage) {
    case ProgressStage::kUnpacking: return "Распаковка архива";
    case ProgressStage::kBuilding: return "Создание базы данных";
    case ProgressStage::kExport: return "Создание Ormelia.Xml";
    case ProgressStage::kIndexing: return "Индексирование";
    case ProgressStage::kNone: break;
  }
  return "";
}

// Characters (not bytes) of a UTF-8 text: what the line takes on the screen.
size_t Width(std::string_view text) {
  size_t n = 0;
  for (char c : text) {
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
  }
  return n;
}

int64_t SteadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

std::string ProgressText(ProgressStage stage, uint64_t done, uint64_t total,
                         std::optional<double> perSecond) {
  const bool bytes = stage == ProgressStage::kUnpacking;
  std::string text(StageName(stage));
  text += ": ";
  if (total > 0) {
    const uint64_t percent = done >= total ? 100 : done * 100 / total;
    text += std::to_string(percent) + " %";
  } else if (bytes) {
    text += std::to_string(done >> 20) + " МБ";
  } else {
    text += std::to_string(done) + " записей";
  }
  if (perSecond) {
    if (bytes) {
      // Tenths of a megabyte, with "." as every number of this program has it.
      const auto tenths = static_cast<uint64_t>(*perSecond * 10 / (1 << 20) + 0.5);
      text += ", " + std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " МБ/с";
    } else {
      text += ", " + std::to_string(static_cast<uint64_t>(*perSecond)) + " записей/с";
    }
    if (total > done && *perSecond >= 1) {
      const auto left = static_cast<uint64_t>(static_cast<double>(total - done) / *perSecond);
      text += ", осталось " + ClockText(left);
    }
  }
  return text;
}

std::optional<std::string> ProgressLine::Next(ProgressStage stage,
                                              const ProgressMeter::Reading& reading,
                                              int64_t nowMs) {
  if (stage != stage_) {
    stage_ = stage;
    stageSinceMs_ = nowMs;
    generation_ = reading.generation;
    workSinceMs_ = nowMs;
    workStartDone_ = reading.done;
    held_ = false;
  } else if (reading.generation != generation_) {
    generation_ = reading.generation;
    workSinceMs_ = nowMs;
    workStartDone_ = 0;   // counted from the work's beginning, which came just now
    held_ = false;
  }
  if (stage_ == ProgressStage::kNone || held_) return std::nullopt;
  if (nowMs - stageSinceMs_ < timing_.delayMs) return std::nullopt;
  if (drawnMs_ && nowMs - *drawnMs_ < timing_.periodMs) return std::nullopt;
  std::optional<double> perSecond;
  const int64_t elapsed = nowMs - workSinceMs_;
  if (elapsed >= kRateAfterMs && reading.done >= workStartDone_) {
    perSecond = static_cast<double>(reading.done - workStartDone_) * 1000.0 /
                static_cast<double>(elapsed);
  }
  drawnMs_ = nowMs;
  return ProgressText(stage_, reading.done, reading.total, perSecond);
}

ProgressConsole::ProgressConsole(Env& real, Options options)
    : ForwardingEnv(real),
      real_(real),
      enabled_(real.ConsoleIsTerminal() && real.ErrorOutputIsTerminal()),
      clock_(options.clock ? std::move(options.clock) : Clock(SteadyMs)),
      line_(options.timing) {
  if (!enabled_) return;
  ProgressMeter::SetWatched(true);
  if (options.ticker) {
    const int64_t period = options.timing.periodMs;
    ticker_ = std::thread([this, period] {
      std::unique_lock<std::mutex> lock(mutex_);
      while (!stopping_) {
        wake_.wait_for(lock, std::chrono::milliseconds(period));
        if (stopping_) break;
        lock.unlock();
        Tick();
        lock.lock();
      }
    });
  }
}

ProgressConsole::~ProgressConsole() {
  if (!enabled_) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (ticker_.joinable()) ticker_.join();
  ProgressMeter::SetWatched(false);
  try {
    std::lock_guard<std::mutex> lock(mutex_);
    EraseLocked();
  } catch (...) {
  }
}

void ProgressConsole::Tick() {
  if (!enabled_) return;
  const ProgressStage stage = ProgressMeter::ShownStage();
  const ProgressMeter::Reading reading = ProgressMeter::Of(stage).Read();
  std::lock_guard<std::mutex> lock(mutex_);
  std::optional<std::string> text = line_.Next(stage, reading, clock_());
  if (!text || !atLineStart_) return;
  const size_t width = Width(*text);
  std::string draw = "\r" + *text;
  if (width < shownWidth_) {
    // The rest of a longer line drawn before, blanked and stepped back over.
    draw += std::string(shownWidth_ - width, ' ');
    draw += std::string(shownWidth_ - width, '\b');
  }
  real_.Write(draw);
  shownWidth_ = std::max(width, shownWidth_);
}

void ProgressConsole::EraseLocked() {
  if (shownWidth_ == 0) return;
  real_.Write("\r" + std::string(shownWidth_, ' ') + "\r");
  shownWidth_ = 0;
}

void ProgressConsole::WriteLine(std::string_view text) {
  std::lock_guard<std::mutex> lock(mutex_);
  EraseLocked();
  line_.LineWritten();
  real_.WriteLine(text);
  atLineStart_ = true;
}

void ProgressConsole::Write(std::string_view text) {
  std::lock_guard<std::mutex> lock(mutex_);
  EraseLocked();
  real_.Write(text);
  if (text.empty()) return;
  atLineStart_ = text.back() == '\n';
  if (atLineStart_) line_.LineWritten();
}

// The line stays away while the run waits for the user: under the lock, no drawing.
void ProgressConsole::WaitKey() {
  std::lock_guard<std::mutex> lock(mutex_);
  EraseLocked();
  real_.WaitKey();
}

void ProgressConsole::ShowNotice(std::string_view text) {
  std::lock_guard<std::mutex> lock(mutex_);
  EraseLocked();
  line_.LineWritten();
  real_.ShowNotice(text);
  atLineStart_ = true;
}

void ProgressConsole::WriteErrorLine(std::string_view text) {
  std::lock_guard<std::mutex> lock(mutex_);
  EraseLocked();
  line_.LineWritten();
  real_.WriteErrorLine(text);
  atLineStart_ = true;
}

}  // namespace histconv
