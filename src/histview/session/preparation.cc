#include "histview/session/preparation.h"

namespace histconv::view {

std::optional<ProgressStage> Preparation::MeterOf(Stage stage) {
  switch (stage) {
    case Stage::kUnpacking: return ProgressStage::kUnpacking;
    case Stage::kBuilding: return ProgressStage::kBuilding;
    case Stage::kIndexing: return ProgressStage::kIndexing;
    default: return std::nullopt;
  }
}

void Preparation::Enter(Stage stage) {
  std::lock_guard lock(mutex_);
  if (stage_ == Stage::kReady || stage_ == Stage::kFailed) return;
  stage_ = stage;
  // The meters are the process's: what they hold from earlier work is not this stage's.
  if (auto meter = MeterOf(stage)) generation_ = ProgressMeter::Of(*meter).Read().generation;
}

void Preparation::Ready(const ShownHistory& shown) {
  std::lock_guard lock(mutex_);
  shown_.emplace(shown);
  stage_ = Stage::kReady;
}

void Preparation::Fail(std::string reason) {
  std::lock_guard lock(mutex_);
  if (stage_ == Stage::kReady) return;
  stage_ = Stage::kFailed;
  failure_ = std::move(reason);
}

Preparation::Status Preparation::Read() const {
  std::lock_guard lock(mutex_);
  Status status;
  status.stage = stage_;
  status.failure = failure_;
  if (auto meter = MeterOf(stage_)) {
    const ProgressMeter::Reading r = ProgressMeter::Of(*meter).Read();
    if (r.generation != generation_) {
      status.total = r.total;
      // A count can run past an estimated total; the page never shows more than all.
      status.done = r.total != 0 && r.done > r.total ? r.total : r.done;
    }
  }
  return status;
}

const ShownHistory* Preparation::Shown() const {
  std::lock_guard lock(mutex_);
  return shown_ ? &*shown_ : nullptr;
}

const char* Preparation::StageName(Stage stage) {
  switch (stage) {
    case Stage::kStarting: return "Подготовка";
    case Stage::kUnpacking: return "Распаковка архива";
    case Stage::kBuilding: return "Построение базы данных";
    case Stage::kIndexing: return "Индексирование";
    case Stage::kReady: return "Готово";
    case Stage::kFailed: return "Ошибка";
  }
  return "";
}

const char* Preparation::StageKey(Stage stage) {
  switch (stage) {
    case Stage::kStarting: return "starting";
    case Stage::kUnpacking: return "unpacking";
    case Stage::kBuilding: return "building";
    case Stage::kIndexing: return "indexing";
    case Stage::kReady: return "ready";
    case Stage::kFailed: return "failed";
  }
  return "";
}

}  // namespace histconv::view
