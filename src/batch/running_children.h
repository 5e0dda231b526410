// The children of a batch that are running now, so that an interrupt reaches every one of
// them, and one started after it is interrupted at once.
#pragma once

#include <atomic>
#include <mutex>
#include <set>

#include "platform/child_process.h"

namespace histconv::batch {

class RunningChildren {
 public:
  // Interrupts every child (and each one added later). Safe on any thread, more than once.
  void Interrupt() {
    std::lock_guard<std::mutex> lock(mutex_);
    interrupted_ = true;
    for (ChildProcess* child : children_) child->Interrupt();
  }
  bool Interrupted() const { return interrupted_; }

  // While it lives, the child gets the interrupts.
  class Entry {
   public:
    Entry(RunningChildren& all, ChildProcess& child) : all_(all), child_(child) {
      std::lock_guard<std::mutex> lock(all_.mutex_);
      all_.children_.insert(&child_);
      if (all_.interrupted_) child_.Interrupt();
    }
    ~Entry() {
      std::lock_guard<std::mutex> lock(all_.mutex_);
      all_.children_.erase(&child_);
    }
    Entry(const Entry&) = delete;
    Entry& operator=(const Entry&) = delete;

   private:
    RunningChildren& all_;
    ChildProcess& child_;
  };

 private:
  std::mutex mutex_;
  std::set<ChildProcess*> children_;
  std::atomic<bool> interrupted_{false};
};

}  // namespace histconv::batch
